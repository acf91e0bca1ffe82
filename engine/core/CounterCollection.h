#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/EngineTypes.h"

#include <QList>

namespace qv {

// One named counter set of the processing monitor, as clients see it: Counter records in the
// order of their last write, keyed by name without regard to case. Item (the default member)
// reads by 1-based position or by name; Items hands every record over in one call, so that
// another process walks the set at once.
class CounterCollection : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Item")
    Q_PROPERTY(int Count READ count)
public:
    CounterCollection() = default;

    int count() const { return int(m_counters.size()); }
    // A Counter record; Empty when there is none at that position or under that name.
    Q_INVOKABLE QVariant Item(const QVariant& indexOrKey) const;
    Q_INVOKABLE QVariantList Items() const;

    const QList<Counter>& counters() const { return m_counters; }
    // Removes any counter of that name and appends {name, value}.
    void set(const QString& name, qint32 value);
    // Removes the counter of that name; a missing one is no failure.
    void clear(const QString& name);
    // Creates a missing counter at 0, adds 1 and moves it to the end. Throws AutomationError
    // (overflow) beyond the largest 32-bit value, leaving the counter as it was.
    void increment(const QString& name);
    bool exists(const QString& name) const { return indexOf(name) >= 0; }
    qint32 read(const QString& name) const;
    // A new collection with the same names in the same order, every value 0.
    std::shared_ptr<CounterCollection> zeroedCopy() const;

private:
    qsizetype indexOf(const QString& name) const;

    QList<Counter> m_counters;
};

} // namespace qv
