#include "platform/desktop/FileDialogs.h"

#include "platform/desktop/UnansweredPrompts.h"

#include <QFileDialog>
#include <QQueue>

namespace qv {

namespace {

    QQueue<QString> s_answers;
    QList<FileDialogs::Shown> s_shown;

    const char* kindName(FileDialogs::Kind kind)
    {
        switch (kind) {
        case FileDialogs::Kind::Open:
            return "open file";
        case FileDialogs::Kind::Save:
            return "save file";
        case FileDialogs::Kind::Folder:
            return "browse folder";
        }
        return "";
    }

    // The queued answer, or empty text with a report when no one can answer; nullopt means: show it.
    std::optional<QString> answerWithoutDialog(FileDialogs::Kind kind, const FileDialogOptions& options)
    {
        s_shown.append({ kind, options });
        if (!s_answers.isEmpty())
            return s_answers.dequeue();
        if (UnansweredPrompts::isHeadless()) {
            UnansweredPrompts::report(
                QStringLiteral("%1 dialog \"%2\"").arg(QLatin1String(kindName(kind)), options.title));
            return QString();
        }
        return std::nullopt;
    }

    QString runFileDialog(QFileDialog::AcceptMode mode, const FileDialogOptions& options, QWidget* parent)
    {
        QFileDialog dialog(parent, options.title, options.directory);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!options.filter.isEmpty())
            dialog.setNameFilter(options.filter);
        if (!options.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(options.defaultSuffix);
        if (!options.confirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }

} // namespace

QString FileDialogs::openFile(const FileDialogOptions& options, QWidget* parent)
{
    if (auto answer = answerWithoutDialog(Kind::Open, options))
        return *answer;
    return runFileDialog(QFileDialog::AcceptOpen, options, parent);
}

QString FileDialogs::saveFile(const FileDialogOptions& options, QWidget* parent)
{
    if (auto answer = answerWithoutDialog(Kind::Save, options))
        return *answer;
    return runFileDialog(QFileDialog::AcceptSave, options, parent);
}

QString FileDialogs::browseFolder(const QString& title, const QString& startFolder, QWidget* parent)
{
    FileDialogOptions options;
    options.title = title;
    options.directory = startFolder;
    if (auto answer = answerWithoutDialog(Kind::Folder, options))
        return *answer;
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

void FileDialogs::queueAnswer(const QString& path)
{
    s_answers.enqueue(path);
}

void FileDialogs::clearAnswers()
{
    s_answers.clear();
}

QList<FileDialogs::Shown> FileDialogs::takeShown()
{
    return std::exchange(s_shown, {});
}

} // namespace qv
