#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A delivery report.
class ReportItem : public Item
{
public:
    ReportItem();
};

} // namespace qv::outlook
