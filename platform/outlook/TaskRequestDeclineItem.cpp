/*
 * Differs from a plain Item by the type name passed up.
 */
#include "platform/outlook/TaskRequestDeclineItem.h"

namespace qv::outlook {

TaskRequestDeclineItem::TaskRequestDeclineItem()
    : Item(QStringLiteral("TaskRequestDeclineItem"))
{
}
} // namespace qv::outlook
