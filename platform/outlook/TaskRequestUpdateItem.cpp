/*
 * Adds no state to Item, just its own type name.
 */
#include "platform/outlook/TaskRequestUpdateItem.h"

namespace qv::outlook {

TaskRequestUpdateItem::TaskRequestUpdateItem()
    : Item(QStringLiteral("TaskRequestUpdateItem"))
{
}
} // namespace qv::outlook
