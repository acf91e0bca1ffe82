#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A task request message.
class TaskRequestItem : public Item
{
public:
    TaskRequestItem();
};

} // namespace qv::outlook
