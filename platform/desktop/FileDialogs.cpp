#include "platform/desktop/FileDialogs.h"

#include "platform/desktop/UnansweredPrompts.h"

#include <QFileDialog>
#include <QFileIconProvider>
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

    // Icons and type names by the kind of entry alone, as its status tells it (folder, file, link,
    // drive): no file is opened to guess its type from its content, which on a kernel file such as
    // /proc/kmsg or a device would wait for good, with the dialog's window thread in that read.
    class KindIconProvider : public QFileIconProvider
    {
    public:
        using QFileIconProvider::icon;

        QIcon icon(const QFileInfo& info) const override
        {
            if (info.isRoot())
                return icon(Drive);
            return icon(info.isDir() ? Folder : File);
        }

        QString type(const QFileInfo& info) const override
        {
            if (info.isRoot())
                return QStringLiteral("Drive");
            if (info.isDir())
                return QStringLiteral("Folder");
            if (info.isSymLink())
                return QStringLiteral("Shortcut");
            return QStringLiteral("File");
        }
    };

    // The program's own dialog, never a platform's of unknown ways, and its listing reads no file's
    // content: every file dialog and folder picker of the system is one of these.
    class OwnDialog
    {
    public:
        OwnDialog(QWidget* parent, const QString& title, const QString& directory)
            : m_dialog(parent, title, directory)
        {
            m_dialog.setOption(QFileDialog::DontUseNativeDialog);
            m_dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
            m_dialog.setIconProvider(&m_icons);
        }

        QFileDialog& operator*() { return m_dialog; }
        QFileDialog* operator->() { return &m_dialog; }

        // Shows it modally, with the queued dialog answer (if any) acting on it once it shows: the
        // path chosen, or empty text.
        QString exec()
        {
            if (const FileDialogs::DialogAnswer answer = takeDialogAnswer()) {
                QTimer::singleShot(0, &m_dialog, [answer, target = QPointer<QFileDialog>(&m_dialog)] {
                    if (target)
                        answer(*target);
                });
            }
            if (m_dialog.exec() != QDialog::Accepted || m_dialog.selectedFiles().isEmpty())
                return {};
            return m_dialog.selectedFiles().constFirst();
        }

    private:
        KindIconProvider m_icons; // outlives the dialog, whose model asks it
        QFileDialog m_dialog;
    };

    QString runFileDialog(QFileDialog::AcceptMode mode, const FileDialogOptions& options, QWidget* parent)
    {
        OwnDialog dialog(parent, options.title, options.directory);
        dialog->setAcceptMode(mode);
        dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!options.filter.isEmpty())
            dialog->setNameFilter(options.filter);
        if (!options.defaultSuffix.isEmpty())
            dialog->setDefaultSuffix(options.defaultSuffix);
        if (!options.confirmOverwrite)
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
        return dialog.exec();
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
    OwnDialog dialog(parent, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return dialog.exec();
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
