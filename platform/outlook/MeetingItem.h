#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A meeting message.
class MeetingItem : public Item
{
public:
    MeetingItem();
    QDateTime receivedTime() const;
    void setReceivedTime(const QDateTime& value);
};

} // namespace qv::outlook
