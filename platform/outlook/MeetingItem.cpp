/*
 * Names the item type "MeetingItem" and keeps the time of receipt as a named date property of
 * Item.
 */
#include "platform/outlook/MeetingItem.h"

namespace qv::outlook {

MeetingItem::MeetingItem()
    : Item(QStringLiteral("MeetingItem"))
{
}

QDateTime MeetingItem::receivedTime() const
{
    return property(QStringLiteral("ReceivedTime")).toDateTime();
}

void MeetingItem::setReceivedTime(const QDateTime& value)
{
    setProperty(QStringLiteral("ReceivedTime"), value);
}

} // namespace qv::outlook
