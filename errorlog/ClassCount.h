#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/runtime/KeyedCollection.h"

#include <QString>

namespace qv {

// The live instances of one registered class, with the components that made them. Owners are
// kept in the order of their last change; an owner whose count reaches 0 leaves the list.
class ClassCount : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qint16 Count READ count WRITE setCount)
    Q_PROPERTY(QString Name READ name WRITE setName)
    Q_PROPERTY(QVariant Distribution READ distribution)

public:
    ClassCount() = default;

    qint16 count() const { return m_count; }
    void setCount(qint16 value) { m_count = value; }
    const QString& name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }

    // One instance more or fewer for an owner; a count that would pass 32767 fails with Overflow.
    Q_INVOKABLE void AddOwner(const QString& pstrOwner);
    Q_INVOKABLE void RemoveOwner(const QString& pstrOwner);
    // " Owner:count " for each owner in order; empty without owners.
    QVariant distribution() const;

    // Adds one instance, failing with Overflow past 32767 (the count stays as it was).
    void increment();

private:
    // The interface's Owner record.
    struct Owner
    {
        QString name;
        qint16 count = 0;
    };

    qint16 m_count = 0;
    QString m_name;
    KeyedCollection<Owner> m_owners { Qt::CaseSensitive };
};

} // namespace qv
