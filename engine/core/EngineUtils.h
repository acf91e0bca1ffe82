#pragma once

#include <QString>
#include <memory>

namespace qv::outlook {
class Folder;
class Item;
class NameSpace;
} // namespace qv::outlook

namespace qv {

// Small routines of the archive model: folder kinds both ways, finding a folder by its path,
// schedules in seconds, stripping white space and which item types carry the system's user
// properties. Texts are compared exactly. Failures are logged (component "Stowlet", module
// "Utils") and give the empty result.
class EngineUtils
{
public:
    // The default-folder number for an item type name or folder-type name; 0 outside the table.
    static qint16 FolderType(const QString& typeName);
    // "Mail and Post", "Calendar", "Contacts", "Tasks", "Journal" or "Notes" for a folder's item
    // type number; empty for any other number.
    static QString FolderTypeName(qint32 itemType);
    // The folder at a path such as "\\Store\Inbox\Sub" (a leading "Outlook:" piece is skipped; a
    // piece that begins with "~" ends the path). nullptr when there is none; a missing sub-folder
    // is logged as "<piece> not found".
    static std::shared_ptr<outlook::Folder> GetFolder(
        const std::shared_ptr<outlook::NameSpace>& nameSpace, const QString& folderPath);
    // count × the seconds of the unit ("Years" … "Seconds", singular alike); 0 for another unit,
    // and 0 (logged as an overflow) when the product leaves the 32-bit range.
    static qint32 CalculateSeconds(qint32 count, const QString& units);
    // The text without space, tab, CR, LF, form feed, NUL, vertical tab and backspace.
    static QString TrimAll(const QString& text);
    static bool WithUserProperties(const std::shared_ptr<outlook::Item>& item);
    // Whether the item's message class names an "Ink" message (any letter case), which is never
    // archived.
    static bool IsInkMessage(const outlook::Item& item);
};

} // namespace qv
