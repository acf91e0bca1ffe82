/*
 * Scans a text for the first UTF-16 unit that XML 1.0 cannot hold, words that finding as a
 * refusal, and throws the refusal on request. Each step builds on the one before, so the three
 * cannot disagree about a text.
 */
#include "interfaces/SavableText.h"

#include "platform/automation/AutomationError.h"

namespace qv {

namespace {

    bool isXmlCharacter(char32_t code)
    {
        return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
            || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    }

} // namespace

qsizetype SavableText::firstUnsavable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A complete pair stands for U+10000 to U+10FFFF, which is all allowed, so both units are
        // passed over.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || !isXmlCharacter(c.unicode()))
            return i;
    }
    return -1;
}

QString SavableText::refusal(QStringView text)
{
    const qsizetype at = firstUnsavable(text);
    if (at < 0)
        return {};
    // A NUL as third unit is found at 2 and reads "U+0000 at position 3".
    const QString code = QString::number(text[at].unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("Not stored: the text holds the character U+%1 at position %2, which the configuration "
                          "file cannot hold")
        .arg(code)
        .arg(at + 1);
}

void SavableText::require(QStringView text)
{
    if (const QString why = refusal(text); !why.isEmpty())
        throw AutomationError(AutomationError::InvalidCall, why);
}

} // namespace qv
