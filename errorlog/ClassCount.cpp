/*
 * Keeps a 16-bit instance total and a separate tally for each owner; increment moves the total
 * alone, while AddOwner and RemoveOwner move the tallies alone.
 */
#include "errorlog/ClassCount.h"

#include "platform/automation/AutomationError.h"

#include <limits>

namespace qv {

namespace {

    qint16 plusOne(qint16 value)
    {
        if (value == std::numeric_limits<qint16>::max())
            throw AutomationError::overflow();
        return qint16(value + 1);
    }

} // namespace

void ClassCount::increment()
{
    m_count = plusOne(m_count);
}

void ClassCount::AddOwner(const QString& pstrOwner)
{
    Owner owner { pstrOwner, 0 };
    if (const Owner* found = m_owners.find(pstrOwner))
        owner = *found;
    // Overflow is thrown here, before the list is touched, so a refused owner keeps its count and
    // its place.
    owner.count = plusOne(owner.count);
    // A changed owner moves to the end of the list.
    m_owners.remove(pstrOwner);
    m_owners.add(owner, pstrOwner);
}

void ClassCount::RemoveOwner(const QString& pstrOwner)
{
    const Owner* found = m_owners.find(pstrOwner);
    if (!found)
        return;
    // Copied first, because found refers to the entry that remove takes out.
    Owner owner = *found;
    m_owners.remove(pstrOwner);
    --owner.count;
    if (owner.count > 0)
        m_owners.add(owner, pstrOwner);
}

QVariant ClassCount::distribution() const
{
    QString text;
    // Two owners give " A:2  B:1 ", with two spaces between them.
    for (const Owner& owner : m_owners.values())
        text += u' ' % owner.name % u':' % QString::number(owner.count) % u' ';
    return text;
}

} // namespace qv
