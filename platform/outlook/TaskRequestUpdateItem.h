#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A task request update.
class TaskRequestUpdateItem : public Item
{
public:
    TaskRequestUpdateItem();
};

} // namespace qv::outlook
