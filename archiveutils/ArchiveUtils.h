#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace qv::outlook {
class Folder;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class ErrorTrap;

// Routines of the archive model that the engine and the control panel share: a folder kind's
// name, finding a folder by its path, schedules in seconds and stripping white space. Texts are
// compared exactly. A routine that logs does so under the caller's trap (its component and
// module), with the routine's own name, and gives the empty result.
class ArchiveUtils
{
public:
    // The name of the folder kind (FolderKinds) of a folder's item type number: "Mail and Post",
    // "Calendar", "Contacts", "Tasks", "Journal" or "Notes"; empty for any other number.
    static QString FolderTypeName(qint32 itemType);
    // The folder at a path such as "\\Store\Inbox\Sub" (a leading "Outlook:" piece is skipped; a
    // piece that begins with "~" ends the path). nullptr when there is none; a missing sub-folder
    // is logged as "<piece> not found", folders that cannot be read (a store another program holds)
    // with the failure.
    static std::shared_ptr<outlook::Folder> GetFolder(
        const std::shared_ptr<outlook::NameSpace>& nameSpace, const QString& folderPath, const ErrorTrap& trap);
    // The pieces of a path that GetFolder follows: the top folder's name first, without the empty
    // and "Outlook:" pieces before it.
    static QStringList FolderPathPieces(const QString& folderPath);
    // count × the seconds of the unit ("Years" … "Seconds", singular alike); 0 for another unit,
    // and 0 (logged as an overflow, number 6) when the product leaves the 32-bit range.
    static qint32 CalculateSeconds(qint32 count, const QString& units, const ErrorTrap& trap);
    // The text without space, tab, CR, LF, form feed, NUL, vertical tab and backspace.
    static QString TrimAll(const QString& text);
    // Whether the text holds a line break, a tab or another control character.
    static bool HasControlCharacter(const QString& text);
    // A value as one log line shows it: each control character as "?", and a long text by its
    // first 80 characters followed by "...".
    static QString ShownText(const QString& value);
};

} // namespace qv
