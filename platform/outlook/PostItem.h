#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A post in a folder. ReceivedTime is set on the first save when it has no value.
class PostItem : public Item
{
public:
    PostItem();
    QDateTime receivedTime() const;
    void setReceivedTime(const QDateTime& value);
};

} // namespace qv::outlook
