/*
 * Constructs the Item base with this type's name, nothing more.
 */
#include "platform/outlook/TaskRequestItem.h"

namespace qv::outlook {

TaskRequestItem::TaskRequestItem()
    : Item(QStringLiteral("TaskRequestItem"))
{
}
} // namespace qv::outlook
