#pragma once

#include <QDataStream>
#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QVariant>

namespace qv {

// A record value (a user-defined type): its type name and its fields in declaration order.
// Typed records in interfaces/ convert to and from it; it crosses processes field by field.
class Record
{
public:
    Record() = default;
    explicit Record(QString typeName);

    const QString& typeName() const { return m_typeName; }
    const QStringList& fieldNames() const { return m_names; }
    QVariantList& values() { return m_values; }
    const QVariantList& values() const { return m_values; }

    // The field's value, or an invalid QVariant when the record has no such field.
    QVariant field(const QString& name) const;
    // Sets a field, appending it when it is new.
    void setField(const QString& name, const QVariant& value);

    friend bool operator==(const Record& a, const Record& b)
    {
        return a.m_typeName == b.m_typeName && a.m_names == b.m_names && a.m_values == b.m_values;
    }

private:
    QString m_typeName;
    QStringList m_names;
    QVariantList m_values;
    // Each field's place by its name: a lookup costs the same however many fields there are.
    QHash<QString, qsizetype> m_places;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::Record)
