/*
 * Names the item type "PostItem" and keeps the time of receipt as a named date property of Item.
 */
#include "platform/outlook/PostItem.h"

namespace qv::outlook {

PostItem::PostItem()
    : Item(QStringLiteral("PostItem"))
{
}

QDateTime PostItem::receivedTime() const
{
    return property(QStringLiteral("ReceivedTime")).toDateTime();
}

void PostItem::setReceivedTime(const QDateTime& value)
{
    setProperty(QStringLiteral("ReceivedTime"), value);
}

} // namespace qv::outlook
