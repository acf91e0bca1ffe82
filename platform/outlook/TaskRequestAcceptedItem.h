#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A task request acceptance.
class TaskRequestAcceptedItem : public Item
{
public:
    TaskRequestAcceptedItem();
};

} // namespace qv::outlook
