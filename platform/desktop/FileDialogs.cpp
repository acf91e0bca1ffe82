#include "platform/desktop/FileDialogs.h"

#include "platform/desktop/UnansweredPrompts.h"

#include <QFileDialog>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <variant>

namespace qv {

namespace {

    QQueue<std::variant<QString, FileDialogs::DialogAnswer>> s_answers;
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

    // The queued text, or empty text with a report when no one can answer; nullopt means: show it.
    std::optional<QString> answerWithoutDialog(FileDialogs::Kind kind, const FileDialogOptions& options)
    {
        s_shown.append({ kind, options });
        if (!s_answers.isEmpty() && std::holds_alternative<QString>(s_answers.head()))
            return std::get<QString>(s_answers.dequeue());
        if (s_answers.isEmpty() && UnansweredPrompts::isHeadless()) {
            UnansweredPrompts::report(
                QStringLiteral("%1 dialog \"%2\"").arg(QLatin1String(kindName(kind)), options.title));
            return QString();
        }
        return std::nullopt;
    }

    // The dialog answer queued next; none when the next answer is no dialog answer.
    FileDialogs::DialogAnswer takeDialogAnswer()
    {
        if (s_answers.isEmpty() || !std::holds_alternative<FileDialogs::DialogAnswer>(s_answers.head()))
            return {};
        return std::get<FileDialogs::DialogAnswer>(s_answers.dequeue());
    }

    // Shows the dialog modally, with the queued dialog answer acting on it once it shows.
    int execDialog(QFileDialog& dialog, const FileDialogs::DialogAnswer& answer)
    {
        if (answer) {
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            QTimer::singleShot(0, &dialog, [answer, target = QPointer<QFileDialog>(&dialog)] {
                if (target)
                    answer(*target);
            });
        }
        return dialog.exec();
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
        if (execDialog(dialog, takeDialogAnswer()) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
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
    if (const DialogAnswer answer = takeDialogAnswer()) {
        QFileDialog dialog(parent, title, startFolder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (execDialog(dialog, answer) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

void FileDialogs::queueAnswer(const QString& path)
{
    s_answers.enqueue(path);
}

void FileDialogs::queueAnswer(DialogAnswer answer)
{
    s_answers.enqueue(std::move(answer));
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
