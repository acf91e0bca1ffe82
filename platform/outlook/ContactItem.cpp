/*
 * Maps a contact's name and first mail address to named properties of Item, which holds the
 * values; the constructor passes on the item type that makes it a contact.
 */
#include "platform/outlook/ContactItem.h"

namespace qv::outlook {

ContactItem::ContactItem()
    : Item(QStringLiteral("ContactItem"))
{
}

QString ContactItem::fullName() const
{
    return property(QStringLiteral("FullName")).toString();
}

void ContactItem::setFullName(const QString& value)
{
    setProperty(QStringLiteral("FullName"), value);
}

QString ContactItem::email1Address() const
{
    return property(QStringLiteral("Email1Address")).toString();
}

void ContactItem::setEmail1Address(const QString& value)
{
    setProperty(QStringLiteral("Email1Address"), value);
}

} // namespace qv::outlook
