#pragma once

#include "platform/desktop/FileDialogOptions.h"

#include <QList>
#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

namespace qv {

// The file open and save dialogs and the folder browser. Each returns the chosen path whole, or
// empty text when the user cancels. The process's current folder is never changed. Each dialog is
// the program's own, never the platform's, and reads no listed file's content: an entry's icon and
// type come from its kind (folder, file, link, drive), so that a folder of kernel files, devices or
// pipes (/proc, /sys, /dev) lists at once and the dialog keeps taking input. Tests queue the
// answers in order: a text answers without a dialog (an empty text as a cancel); a dialog answer is
// called with the dialog once it shows and acts on it as a person would, the dialog staying open
// until it is accepted or rejected. In a headless run a dialog with no queued answer is reported
// (UnansweredPrompts) and gives empty text.
class FileDialogs
{
public:
    enum class Kind { Open, Save, Folder };

    struct Shown
    {
        Kind kind = Kind::Open;
        FileDialogOptions options;
    };

    static QString openFile(const FileDialogOptions& options, QWidget* parent = nullptr);
    static QString saveFile(const FileDialogOptions& options, QWidget* parent = nullptr);
    static QString browseFolder(const QString& title, const QString& startFolder = {}, QWidget* parent = nullptr);

    using DialogAnswer = std::function<void(QFileDialog&)>;

    static void queueAnswer(const QString& path);
    static void queueAnswer(DialogAnswer answer);
    static void clearAnswers();
    static QList<Shown> takeShown();
};

} // namespace qv
