/*
 * Keeps named 32-bit counters in a list ordered by last write and serves them by position or name.
 * Names are found by a linear search that ignores case. Writing removes the old record and appends
 * a new one, so a counter's position is not stable between writes.
 */
#include "engine/core/CounterCollection.h"

#include "platform/automation/AutomationError.h"

#include <limits>

namespace qv {

QVariant CounterCollection::Item(const QVariant& indexOrKey) const
{
    qsizetype at = -1;
    // A string is taken as a name even when it holds digits: "2" looks for a counter called 2,
    // while the number 2 reads the second record.
    if (indexOrKey.metaType().id() == QMetaType::QString) {
        at = indexOf(indexOrKey.toString());
    } else {
        bool isNumber = false;
        const qlonglong position = indexOrKey.toLongLong(&isNumber);
        // Position 1 maps to index 0; zero, negative and too large positions leave the index at -1
        // and give an empty QVariant.
        if (isNumber && position >= 1 && position <= m_counters.size())
            at = qsizetype(position - 1);
    }
    return at >= 0 ? m_counters.at(at).toVariant() : QVariant();
}

QVariantList CounterCollection::Items() const
{
    QVariantList out;
    out.reserve(m_counters.size());
    for (const Counter& counter : m_counters)
        out.append(counter.toVariant());
    return out;
}

qsizetype CounterCollection::indexOf(const QString& name) const
{
    for (qsizetype i = 0; i < m_counters.size(); ++i) {
        if (m_counters.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void CounterCollection::set(const QString& name, qint32 value)
{
    clear(name);
    m_counters.append(Counter { name, value });
}

void CounterCollection::clear(const QString& name)
{
    const qsizetype at = indexOf(name);
    if (at >= 0)
        m_counters.removeAt(at);
}

void CounterCollection::increment(const QString& name)
{
    const qsizetype at = indexOf(name);
    // The existing record is copied with its stored spelling, whereas set takes over the spelling
    // it is given.
    Counter counter = at >= 0 ? m_counters.at(at) : Counter { name, 0 };
    // Tested before the old record is removed, so a throw at 2147483647 leaves the list and its
    // order untouched.
    if (counter.Value == std::numeric_limits<qint32>::max())
        throw AutomationError::overflow();
    ++counter.Value;
    if (at >= 0)
        m_counters.removeAt(at);
    m_counters.append(counter);
}

qint32 CounterCollection::read(const QString& name) const
{
    const qsizetype at = indexOf(name);
    // A missing counter reads the same as one at 0; exists tells them apart.
    return at >= 0 ? m_counters.at(at).Value : 0;
}

std::shared_ptr<CounterCollection> CounterCollection::zeroedCopy() const
{
    auto copy = std::make_shared<CounterCollection>();
    for (const Counter& counter : m_counters)
        copy->m_counters.append(Counter { counter.Name, 0 });
    return copy;
}

} // namespace qv
