/*
 * Declares a contact as an Item with typed accessors and no data members of its own.
 */
#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A contact.
class ContactItem : public Item
{
public:
    ContactItem();
    QString fullName() const;
    void setFullName(const QString& value);
    QString email1Address() const;
    void setEmail1Address(const QString& value);
};

} // namespace qv::outlook
