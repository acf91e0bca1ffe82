#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A note. It has no UserProperties; its properties are reached through itemProperties().
class NoteItem : public Item
{
public:
    NoteItem();
};

} // namespace qv::outlook
