#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A distribution list.
class DistListItem : public Item
{
public:
    DistListItem();
    QString dlName() const;
    void setDlName(const QString& value);
};

} // namespace qv::outlook
