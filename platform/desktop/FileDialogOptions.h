#pragma once

#include <QString>

namespace qv {

// What a file dialog is set up with before it is shown.
struct FileDialogOptions
{
    QString title;
    // Name patterns separated by blanks, e.g. "*.xml"; empty shows every file.
    QString filter;
    // Added to a typed name without an extension when saving, e.g. "xml".
    QString defaultSuffix;
    QString directory;
    // Ask before a save replaces an existing file.
    bool confirmOverwrite = true;
};

} // namespace qv
