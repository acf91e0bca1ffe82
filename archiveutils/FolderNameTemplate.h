#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// Folder-name templates: a text cut into pieces at every apostrophe (the apostrophes never reach the
// name). A piece that begins with "@" is a date pattern applied to the first date, one that begins
// with "$" a date pattern applied to the second; an empty pattern gives the regional general date.
// Every other piece, the empty one included, is copied as it stands. So "File '@yyyy mmm'-'$mmm'"
// with 1 January and 31 March 2004 gives "File 2004 Jan-Mar".
class FolderNameTemplate
{
public:
    // The folder name, or empty text when the template has no date piece or a date piece formats
    // to empty text (a date outside the valid range).
    static QString CreateFolderName(AutomationDate first, AutomationDate second, const QString& folderTemplate);

    // Whether the template can produce a folder name at all: it does with 22 September 1963 as both
    // dates. The check the control panel applies to period and store formats before taking them.
    static bool producesName(const QString& folderTemplate);
    // Whether the name it produces with that date can name a folder: not empty, no folder separator
    // ("\" or "/") and at most maxNameLength characters.
    static bool producesUsableName(const QString& folderTemplate);
    static constexpr qsizetype maxNameLength = 255;
};

} // namespace qv
