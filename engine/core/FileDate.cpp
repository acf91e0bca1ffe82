/*
 * Puts logging and variant handling around a FileSpan, which does the date work itself.
 */
#include "engine/core/FileDate.h"

#include "engine/core/OutlookItemVariant.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/VariantConversion.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("FileDate"));
} // namespace

FileDate::FileDate() = default;

bool FileDate::SetDate(QVariant& pobjItem)
{
    // The inner setDate() has its own trap, so this one is there for a failure while unwrapping
    // the variant.
    return s_trap.value("SetScope", false, [&] { return setDate(OutlookItemVariant::unwrap(pobjItem)); });
}

bool FileDate::setDate(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("SetScope", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        // A type without a date rule leaves the span as it was, so the result then judges the
        // dates already held.
        m_span.read(item);
        return m_span.isUsable();
    });
}

bool FileDate::HitTest(const AutomationDate& pdtmFirstDate, const QVariant& pvarLastDate)
{
    return s_trap.value("HitTest", false, [&] {
        // With no last date given, the range starts and ends at the same instant, so 5 March 10:00
        // alone asks for [10:00, 10:00].
        AutomationDate lastDate = pdtmFirstDate;
        if (pvarLastDate.isValid()) {
            const Converted<QVariant> converted = VariantConversion::convert(pvarLastDate, VariantKind::Date);
            if (!converted)
                throw AutomationError(converted.errorNumber(), converted.errorText());
            lastDate = converted.value.value<AutomationDate>();
        }
        return hitTest(pdtmFirstDate, lastDate);
    });
}

} // namespace qv
