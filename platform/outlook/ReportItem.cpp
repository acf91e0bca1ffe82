/*
 * Passes the literal "ReportItem" to Item, whose behaviour it otherwise inherits unchanged.
 */
#include "platform/outlook/ReportItem.h"

namespace qv::outlook {

ReportItem::ReportItem()
    : Item(QStringLiteral("ReportItem"))
{
}
} // namespace qv::outlook
