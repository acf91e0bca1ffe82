#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A document kept in a folder.
class DocumentItem : public Item
{
public:
    DocumentItem();
};

} // namespace qv::outlook
