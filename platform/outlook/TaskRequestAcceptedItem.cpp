/*
 * Passes its type name to Item, which supplies the rest.
 */
#include "platform/outlook/TaskRequestAcceptedItem.h"

namespace qv::outlook {

TaskRequestAcceptedItem::TaskRequestAcceptedItem()
    : Item(QStringLiteral("TaskRequestAcceptedItem"))
{
}
} // namespace qv::outlook
