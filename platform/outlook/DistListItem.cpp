/*
 * Maps a distribution list's name to the DLName property of Item, which holds the value.
 */
#include "platform/outlook/DistListItem.h"

namespace qv::outlook {

DistListItem::DistListItem()
    : Item(QStringLiteral("DistListItem"))
{
}

QString DistListItem::dlName() const
{
    return property(QStringLiteral("DLName")).toString();
}

void DistListItem::setDlName(const QString& value)
{
    setProperty(QStringLiteral("DLName"), value);
}

} // namespace qv::outlook
