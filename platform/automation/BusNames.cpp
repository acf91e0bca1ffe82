/*
 * Checks texts against the D-Bus naming rules before they are used as names. The predicates only
 * answer yes or no; the require functions call them and throw through one shared helper, so the
 * rule and the refusal each stand in one place.
 */
#include "platform/automation/BusNames.h"

#include "platform/automation/AutomationError.h"

#include <algorithm>

namespace qv {

namespace {

    constexpr qsizetype maxNameLength = 255;

    // Compares with ASCII ranges, since QChar's own letter and digit tests would let other scripts
    // through.
    bool isNameCharacter(QChar c, bool dashAllowed)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || (dashAllowed && c == u'-');
    }

    // Dot-separated elements, at least two, none empty, each of name characters and dashes and
    // none starting with a digit unless digitsFirst.
    bool isDottedName(QStringView name, bool digitsFirst)
    {
        if (name.isEmpty() || name.size() > maxNameLength)
            return false;
        // Counts the elements, because a name without a dot, such as "qv", is refused.
        int elements = 0;
        for (QStringView element : name.split(u'.')) {
            if (element.isEmpty() || (!digitsFirst && element.front().isDigit()))
                return false;
            for (QChar c : element) {
                if (!isNameCharacter(c, true))
                    return false;
            }
            ++elements;
        }
        return elements >= 2;
    }

    [[noreturn]] void refuse(const QString& what, const QString& text)
    {
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("Invalid procedure call or argument: \"%1\" is not a valid %2").arg(text, what));
    }

} // namespace

bool BusNames::isBusName(QStringView name)
{
    // A unique name such as ":1.42" has elements that start with digits. The length is checked
    // again with the colon, which the helper did not count: 255 characters after it make 256.
    if (name.startsWith(u':'))
        return isDottedName(name.mid(1), true) && name.size() <= maxNameLength;
    return isDottedName(name, false);
}

bool BusNames::isObjectPath(QStringView path)
{
    // The root is the one path that may end in a slash, so it is accepted before that test.
    if (path == u"/")
        return true;
    if (!path.startsWith(u'/') || path.endsWith(u'/'))
        return false;
    for (QStringView element : path.mid(1).split(u'/')) {
        // Refuses doubled slashes, as in "/org//qv".
        if (element.isEmpty())
            return false;
        for (QChar c : element) {
            if (!isNameCharacter(c, false))
                return false;
        }
    }
    return true;
}

bool BusNames::isMemberName(QStringView name)
{
    // The empty test must come first, as front() needs a character.
    if (name.isEmpty() || name.size() > maxNameLength || name.front().isDigit())
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return isNameCharacter(c, false); });
}

void BusNames::requireBusName(const QString& name)
{
    if (!isBusName(name))
        refuse(QStringLiteral("bus name"), name);
}

void BusNames::requireObjectPath(const QString& path)
{
    if (!isObjectPath(path))
        refuse(QStringLiteral("object path"), path);
}

void BusNames::requireMemberName(const QString& name)
{
    if (!isMemberName(name))
        refuse(QStringLiteral("member name"), name);
}

} // namespace qv
