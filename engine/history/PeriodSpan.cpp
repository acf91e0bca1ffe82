/*
 * Both ends of a period come from PeriodArithmetic with the stored units and count; the reference
 * date shapes only the start, and an end follows from its start.
 */
#include "engine/history/PeriodSpan.h"

#include "engine/core/PeriodArithmetic.h"

namespace qv {

PeriodSpan::PeriodSpan(AutomationDate reference, QString units, qint32 count)
    : m_reference(reference)
    , m_units(std::move(units))
    , m_count(count)
{
}

AutomationDate PeriodSpan::start(AutomationDate date) const
{
    return PeriodArithmetic::CalculatePeriodStart(m_reference, date, m_units, m_count);
}

AutomationDate PeriodSpan::endFrom(AutomationDate start) const
{
    return PeriodArithmetic::CalculatePeriodEnd(start, m_units, m_count);
}

} // namespace qv
