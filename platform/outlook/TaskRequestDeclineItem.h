#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A task request refusal.
class TaskRequestDeclineItem : public Item
{
public:
    TaskRequestDeclineItem();
};

} // namespace qv::outlook
