/*
 * Builds the numbered errors that automation calls throw, and turns other exceptions into the same
 * form. The named factories pair a fixed number with its text, and fromFailure picks the
 * conversion by the exception's dynamic type.
 */
#include "platform/automation/AutomationError.h"

#include "platform/runtime/NumberedError.h"

namespace qv {

// The text is made from the members, since the parameters have been moved from by then; this
// relies on m_what being declared last. Number 6 with "Overflow" gives "Overflow (6)". Keeping the
// bytes in the object lets what() return a pointer that outlives the call.
AutomationError::AutomationError(qint32 number, QString description, QString source)
    : m_number(number)
    , m_description(std::move(description))
    , m_source(std::move(source))
    , m_what(QStringLiteral("%1 (%2)").arg(m_description).arg(m_number).toUtf8())
{
}

AutomationError AutomationError::invalidCall()
{
    return AutomationError(InvalidCall, QStringLiteral("Invalid procedure call or argument"));
}

AutomationError AutomationError::overflow()
{
    return AutomationError(Overflow, QStringLiteral("Overflow"));
}

AutomationError AutomationError::typeMismatch()
{
    return AutomationError(TypeMismatch, QStringLiteral("Type mismatch"));
}

AutomationError AutomationError::pathFileAccess(const QString& detail)
{
    const QString text = QStringLiteral("Path/File access error");
    return AutomationError(PathFileAccess, detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
}

AutomationError AutomationError::objectNotSet()
{
    return AutomationError(ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

AutomationError AutomationError::cannotCreate()
{
    return AutomationError(CannotCreate, QStringLiteral("ActiveX component can't create object"));
}

AutomationError AutomationError::fromFailure(const std::exception& failure)
{
    // Copied whole, so the source is kept too; the conversions below leave it empty.
    if (const auto* automation = dynamic_cast<const AutomationError*>(&failure))
        return *automation;
    if (const auto* numbered = dynamic_cast<const NumberedError*>(&failure))
        return AutomationError(numbered->number(), numbered->description());
    // No number to carry over, so what() becomes the description, read in the local 8-bit
    // encoding.
    return AutomationError(AutomationFailure, QString::fromLocal8Bit(failure.what()));
}

} // namespace qv
