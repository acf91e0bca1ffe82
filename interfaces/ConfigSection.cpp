/*
 * Builds the full reference of a setting from the section's key and its name, and carries reads
 * and writes to the root that ConfigClient gives. Writes, and reads that may create, go through
 * entry(), which makes a missing key; the other two read policies ask the root directly and create
 * nothing. Failures are thrown as AutomationError, and only passOnNotMade() catches them.
 */
#include "interfaces/ConfigSection.h"

#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/VariantConversion.h"

namespace qv {

ConfigSection::ConfigSection(ErrorTrap trap, QString key, EmptyKey emptyKey)
    : m_trap(std::move(trap))
    , m_key(std::move(key))
    , m_emptyKey(emptyKey)
{
}

QString ConfigSection::keyOf(QAnyStringView name) const
{
    // With EmptyKey::Allowed an empty key passes, and the name "A" then gives the reference ".A".
    if (m_key.isEmpty() && m_emptyKey == EmptyKey::Fails)
        throw AutomationError::objectNotSet();
    return m_key + QLatin1Char('.') + name.toString();
}

ConfigEntryRef ConfigSection::entry(QAnyStringView name, const QString& contentType, const QVariant& defaultValue) const
{
    const ConfigEntryRef found = ConfigClient::requiredRoot().Entry(keyOf(name), true, contentType, defaultValue);
    if (!found)
        throw AutomationError::objectNotSet();
    return found;
}

QVariant ConfigSection::content(
    const char* name, const QString& contentType, const QVariant& defaultValue, MissingKey missing) const
{
    switch (missing) {
    case MissingKey::Create:
        return entry(name, contentType, defaultValue).GetContent();
    case MissingKey::Fails:
        if (const ConfigEntryRef found = ConfigClient::requiredRoot().Entry(keyOf(name), false))
            return found.GetContent();
        throw AutomationError::objectNotSet();
    case MissingKey::Leave:
        break;
    }
    // Only the kind of the content is looked at, so an entry that exists but holds Empty also
    // reads as the default.
    const QVariant stored = ConfigClient::requiredRoot().GetContent(keyOf(name));
    return VariantConversion::kindOf(stored) == VariantKind::Empty ? defaultValue : stored;
}

bool ConfigSection::passOnNotMade(const char* routine, const std::function<void()>& body) const
{
    try {
        body();
        return true;
    } catch (const AutomationError& failure) {
        // Logged before the rethrow below, so a CallFailed leaves its trace here even though the
        // caller gets it as well.
        m_trap.logFailure(routine, failure);
        if (failure.number() == AutomationError::CallFailed)
            throw;
    } catch (const std::exception& failure) {
        m_trap.logFailure(routine, failure);
    }
    return false;
}

// A missing key is made first, with Empty content, and then set; when the value is refused,
// nothing here removes the new entry.
void ConfigSection::store(const char* name, const QString& contentType, const QVariant& value) const
{
    // The store answers False when it did not keep the value as given (a read-only entry, a
    // collection, a text fitted to another type): the write failed.
    if (!entry(name, contentType).SetContent(value))
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("The configuration store did not take the value of ") + keyOf(name));
}

} // namespace qv
