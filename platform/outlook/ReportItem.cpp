#include "ReportItem.h"

namespace qv::outlook {

ReportItem::ReportItem()
    : Item(QStringLiteral("ReportItem"))
{
}
} // namespace qv::outlook
