/*
 * Passes links and documents to the desktop, starts detached programs and finds the program for a
 * file by reading the desktop's association files itself. The search goes from the file's MIME
 * type to desktop file ids, from an id to its .desktop file, and from the Exec line there to an
 * executable. An empty string at one of these steps means no result, and the search moves on to
 * the next candidate. Hooks held in this file replace the real actions while they are set.
 */
#include "platform/desktop/Shell.h"

#include "platform/desktop/DesktopLog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace qv {

namespace {

    std::function<bool(const QUrl&)> s_openHook;
    std::function<bool(const QString&, const QStringList&)> s_startHook;
    std::function<QString(const QString&)> s_associationHook;

    // The entries of one group of an INI-like desktop file ("key=value" lines under "[group]").
    QHash<QString, QString> readGroup(const QString& path, const QString& group)
    {
        // A file that is missing or cannot be read gives no entries, so callers look up keys
        // without checking first. When a key comes twice in the group, the later line wins.
        QHash<QString, QString> entries;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return entries;
        QTextStream in(&file);
        bool inGroup = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Any other header ends the group. In a .desktop file this keeps the Exec line of
                // a "[Desktop Action ...]" group from replacing the main one.
                inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // equals is -1 without an equals sign and 0 with an empty key; both are skipped. Only
            // the first sign divides the line: "Exec=app --mode=1" gives the key "Exec" and the
            // value "app --mode=1".
            if (inGroup && equals > 0 && !line.startsWith(QLatin1Char('#')))
                entries.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
        return entries;
    }

    QStringList applicationFolders()
    {
        QStringList folders;
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            folders.append(data + QStringLiteral("/applications"));
        return folders;
    }

    // The mimeapps.list files in the order of the XDG MIME applications rules: configuration folders
    // first, then the data folders' applications folders.
    QStringList mimeAppsLists()
    {
        QStringList lists;
        for (const QString& config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
            lists.append(config + QStringLiteral("/mimeapps.list"));
        for (const QString& folder : applicationFolders())
            lists.append(folder + QStringLiteral("/mimeapps.list"));
        return lists;
    }

    // The first word of a desktop file's Exec line, quotes removed.
    QString execProgram(const QString& exec)
    {
        const QString line = exec.trimmed();
        if (line.startsWith(QLatin1Char('"'))) {
            const qsizetype end = line.indexOf(QLatin1Char('"'), 1);
            // For "/opt/my app/run" in quotes, followed by %f, this gives /opt/my app/run, space
            // included. An opening quote that is never closed gives an empty string, which the
            // caller takes as no program.
            return end > 0 ? line.mid(1, end - 1) : QString();
        }
        return line.section(QLatin1Char(' '), 0, 0);
    }

    // The program of a desktop file id, when the file exists, may be shown and names a program found.
    QString programOfDesktopId(const QString& desktopId)
    {
        // The first folder that holds the id decides, and the user's own data folder comes before
        // the system's. A user's copy with Hidden=true therefore turns the program off, which is
        // why the code returns there instead of trying the next folder.
        for (const QString& folder : applicationFolders()) {
            const QString path = folder + QLatin1Char('/') + desktopId;
            if (!QFileInfo::exists(path))
                continue;
            const auto entry = readGroup(path, QStringLiteral("Desktop Entry"));
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                return {};
            const QString program = execProgram(entry.value(QStringLiteral("Exec")));
            if (program.isEmpty())
                return {};
            // An absolute path must itself be executable; a bare name is looked for in PATH.
            if (QDir::isAbsolutePath(program))
                return QFileInfo(program).isExecutable() ? program : QString();
            return QStandardPaths::findExecutable(program);
        }
        return {};
    }

    // The ids stand in order of preference, divided by semicolons and often ended by one. For
    // "a.desktop;b.desktop;" with a.desktop not installed, the result is the program of b.desktop.
    QString firstProgram(const QString& ids)
    {
        for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString program = programOfDesktopId(id.trimmed());
            if (!program.isEmpty())
                return program;
        }
        return {};
    }

} // namespace

bool Shell::openUrl(const QUrl& url)
{
    if (s_openHook)
        return s_openHook(url);
    return QDesktopServices::openUrl(url);
}

bool Shell::openDocument(const QString& path)
{
    // fromLocalFile() keeps characters such as '#' as part of the path, where parsing the text as
    // a URL would cut it there. Going through openUrl() puts documents under the open hook too.
    return openUrl(QUrl::fromLocalFile(path));
}

QString Shell::associatedProgram(const QString& filePath)
{
    if (s_associationHook)
        return s_associationHook(filePath);
    const QString mime = QMimeDatabase().mimeTypeForFile(filePath).name();
    // The groups are the outer loop, so a default in the last list still goes before an added
    // association in the first one.
    for (const QString& group : { QStringLiteral("Default Applications"), QStringLiteral("Added Associations") }) {
        for (const QString& list : mimeAppsLists()) {
            const QString program = firstProgram(readGroup(list, group).value(mime));
            if (!program.isEmpty())
                return program;
        }
    }
    // The last resort: the cache of the types that the installed programs declare, used when no
    // list names a program that can be found.
    for (const QString& folder : applicationFolders()) {
        const QString program = firstProgram(
            readGroup(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache")).value(mime));
        if (!program.isEmpty())
            return program;
    }
    qCDebug(lcDesktop) << "no program for" << mime;
    return {};
}

bool Shell::startProgram(const QString& program, const QStringList& arguments)
{
    if (s_startHook)
        return s_startHook(program, arguments);
    const bool started = QProcess::startDetached(program, arguments);
    if (!started)
        qCWarning(lcDesktop) << "cannot start" << program;
    return started;
}

void Shell::setOpenHook(std::function<bool(const QUrl&)> hook)
{
    s_openHook = std::move(hook);
}

void Shell::setStartHook(std::function<bool(const QString&, const QStringList&)> hook)
{
    s_startHook = std::move(hook);
}

void Shell::setAssociationHook(std::function<QString(const QString&)> hook)
{
    s_associationHook = std::move(hook);
}

} // namespace qv
