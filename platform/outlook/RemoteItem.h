#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A remote mail header.
class RemoteItem : public Item
{
public:
    RemoteItem();
};

} // namespace qv::outlook
