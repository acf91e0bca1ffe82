/*
 * Reads the number that ends a dotted reference and tests whether a text is a plain decimal key.
 * The first is lenient and the second strict: "A.02x" reads as 2, but neither "02" nor "2x" is a
 * key.
 */
#include "engine/history/ModelKey.h"

#include "platform/automation/AutomationError.h"

namespace qv {

qint16 ModelKey::indexOfReference(const QString& reference)
{
    if (reference.isEmpty())
        throw AutomationError::invalidCall();
    const QString segment = reference.section(QLatin1Char('.'), -1).trimmed();
    qsizetype digits = 0;
    while (digits < segment.size() && segment.at(digits) >= QLatin1Char('0') && segment.at(digits) <= QLatin1Char('9'))
        ++digits;
    if (digits == 0)
        return 0;
    bool ok = false;
    const qlonglong number = segment.left(digits).toLongLong(&ok);
    // The conversion itself fails for digits beyond 64 bits, so both tests are needed before the
    // number is narrowed.
    if (!ok || number > 32767)
        throw AutomationError::overflow();
    return qint16(number);
}

bool ModelKey::isKeyText(const QString& text)
{
    if (text.isEmpty() || text.size() > 5 || text.at(0) == QLatin1Char('0'))
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace qv
