/*
 * Declares the journal entry as an Item whose times and type are read and written as named
 * properties.
 */
#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

// A journal entry.
class JournalItem : public Item
{
public:
    JournalItem();
    QDateTime start() const;
    void setStart(const QDateTime& value);
    QDateTime end() const;
    void setEnd(const QDateTime& value);
    QString type() const;
    void setType(const QString& value);
};

} // namespace qv::outlook
