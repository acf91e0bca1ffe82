/*
 * Walks a backslash path down the mail client's folder tree, turns a count and a unit into
 * seconds, and filters or shortens text. GetFolder takes its pieces from FolderPathPieces, looks
 * up the top folder itself and goes down one level at a time through subFolder, which keeps a
 * failed read apart from an absent folder. The routines share no state; what goes wrong is logged
 * through the trap that the caller hands in. During a folder lookup, an exception that
 * ErrorTrap::PassOn claims is rethrown, while another std::exception is logged and ends the lookup
 * with nullptr.
 */
#include "archiveutils/ArchiveUtils.h"

#include "archiveutils/FolderKinds.h"

#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace qv {

namespace {

    bool isOneOf(const QString& text, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            if (text == QLatin1String(name))
                return true;
        }
        return false;
    }

    // The sub-folder of that name; none when there is none, or when the folders could not be read
    // (logged: a store held by another program, say, is no missing folder). A failure that the
    // traps pass on (ErrorTrap::PassOn) reaches the caller instead.
    std::shared_ptr<outlook::Folder> subFolder(
        const std::shared_ptr<outlook::Folder>& parent, const QString& name, const ErrorTrap& trap, bool& failed)
    {
        try {
            return parent->folders()->item(name);
        } catch (const std::exception& failure) {
            if (ErrorTrap::PassOn::passesOn(failure))
                throw;
            trap.logFailure("GetFolder", failure);
            // Tells GetFolder that this failure is already logged, so that it does not add a "not
            // found" line for a folder that merely could not be read.
            failed = true;
            return nullptr;
        }
    }

} // namespace

QString ArchiveUtils::FolderTypeName(qint32 itemType)
{
    const FolderKind* kind = FolderKinds::ofItemType(itemType);
    return kind ? QString::fromLatin1(kind->name) : QString();
}

std::shared_ptr<outlook::Folder> ArchiveUtils::GetFolder(
    const std::shared_ptr<outlook::NameSpace>& nameSpace, const QString& folderPath, const ErrorTrap& trap)
{
    if (folderPath.isEmpty() || !nameSpace)
        return nullptr;
    const QStringList pieces = FolderPathPieces(folderPath);
    qsizetype at = 0;
    // A path such as "\\\" or a lone "Outlook:" leaves no piece, and at(0) below would then be out
    // of range.
    if (pieces.isEmpty())
        return nullptr;
    std::shared_ptr<outlook::Folder> folder;
    try {
        folder = nameSpace->folders()->item(pieces.at(at));
    } catch (const std::exception& failure) {
        if (ErrorTrap::PassOn::passesOn(failure))
            throw;
        trap.logFailure("GetFolder", failure);
        return nullptr;
    }
    // An unknown top folder ends the search without a log line, unlike a missing sub-folder
    // further down.
    if (!folder)
        return nullptr;
    for (++at; at < pieces.size(); ++at) {
        const QString& piece = pieces.at(at);
        // "\\Store\Inbox\~draft\Old" gives Inbox: neither "~draft" nor anything after it is looked
        // up. The loop starts at the second piece, so the top folder's name is not tested for "~".
        if (piece.startsWith(QLatin1Char('~')))
            break;
        bool failed = false;
        folder = subFolder(folder, piece, trap, failed);
        if (!folder) {
            if (!failed)
                trap.log("GetFolder", piece + QStringLiteral(" not found"));
            return nullptr;
        }
    }
    return folder;
}

QStringList ArchiveUtils::FolderPathPieces(const QString& folderPath)
{
    QStringList pieces = folderPath.split(QLatin1Char('\\'));
    qsizetype at = 0;
    // "\\Store\Inbox" splits into "", "", "Store" and "Inbox", and the loop stops at index 2. An
    // empty piece after the first name stays in the list.
    while (at < pieces.size() && (pieces.at(at).isEmpty() || pieces.at(at) == QLatin1String("Outlook:")))
        ++at;
    return pieces.mid(at);
}

qint32 ArchiveUtils::CalculateSeconds(qint32 count, const QString& units, const ErrorTrap& trap)
{
    // Stays 0 for an unknown unit, which makes the product 0 without a log line. A year counts as
    // 365 days, and a quarter and a month are exactly a fourth and a twelfth of that.
    qint64 perUnit = 0;
    if (isOneOf(units, { "Years", "Year" }))
        perUnit = 31536000;
    else if (isOneOf(units, { "Quarters", "Quarter" }))
        perUnit = 7884000;
    else if (isOneOf(units, { "Months", "Month" }))
        perUnit = 2628000;
    else if (isOneOf(units, { "Weeks", "Week" }))
        perUnit = 604800;
    else if (isOneOf(units, { "Days", "Day" }))
        perUnit = 86400;
    else if (isOneOf(units, { "Hours", "Hour" }))
        perUnit = 3600;
    else if (isOneOf(units, { "Minutes", "Minute" }))
        perUnit = 60;
    else if (isOneOf(units, { "Seconds", "Second" }))
        perUnit = 1;
    // Multiplied in 64 bits so that the range test sees the true product: 68 years are 2144448000
    // seconds and fit, 69 years are 2175984000 and exceed 2147483647.
    const qint64 seconds = perUnit * count;
    if (seconds > std::numeric_limits<qint32>::max() || seconds < std::numeric_limits<qint32>::min()) {
        trap.logFailure("CalculateSeconds", AutomationError::overflow());
        return 0;
    }
    return qint32(seconds);
}

QString ArchiveUtils::TrimAll(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Drops these codes inside the text as well as at its ends; other spaces, such as the
        // no-break space (0xA0), are kept.
        switch (c.unicode()) {
        case 32:
        case 9:
        case 13:
        case 10:
        case 12:
        case 0:
        case 11:
        case 8:
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

bool ArchiveUtils::HasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString ArchiveUtils::ShownText(const QString& value)
{
    constexpr qsizetype shownLength = 80;
    // Cut before the replacement, so at most 80 characters are scanned. The ending depends on the
    // full length: 80 characters are shown whole, 81 as the first 80 and "...".
    QString text = value.left(shownLength);
    std::replace_if(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }, QChar(u'?'));
    return value.size() > shownLength ? text + QStringLiteral("...") : text;
}

} // namespace qv
