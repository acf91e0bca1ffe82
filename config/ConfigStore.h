#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace qv {

class ConfigEntry;

// The configuration server's process-wide state: the one shared tree, the connection count, the
// configuration file in the data folder and the boot file beside the program. The first
// connection loads the tree, the last one saves it and tears it down.
class ConfigStore
{
public:
    static inline const QString component = QStringLiteral("Config");
    static inline const QString fileName = QStringLiteral("Config.xml");
    static inline const QString bootFileName = QStringLiteral("BootConfig.xml");

    // The server's start routine, run once it serves under its name: works out the configuration
    // file path, takes the file (ConfigFileOwner) or begins to wait for it, has every change of the
    // tree saved promptly (ConfigSaver), and attaches to the error log from the event loop (a
    // message box, which nothing waits for, when it cannot).
    static void start();
    // The server's end, whatever ends it (its bus gone, a termination signal), once it serves no
    // more: fails the connections still waiting for the file and saves the tree a client still
    // holds, when it changed since it was last saved.
    static void end();
    // The longest a connection waits for a configuration file that another server holds; then it
    // fails, saying why.
    static constexpr int fileWaitMs = 15000;
    // Whether connections wait for the file, and what is told when they no longer do.
    static bool waitsForFile();
    // The tree's save could not be written (its failure), or it has landed (empty): said beside
    // the file, for a server of another session that waits for it.
    static void noteSaveWaits(const QString& failure);
    static void setFileWaitEndedHandler(std::function<void()> handler);
    // Full path of a file in the data folder, creating the folder; empty (logged) when there is
    // no local application-data folder.
    static QString getConfigLocation(const QString& name);

    // A ConfigConnector begins or ends. False when the connection could not be counted. While
    // another server holds the configuration file, a connection waits for it (CallDeferred), so
    // that no tree is read that the other server has not saved yet.
    static bool connect();
    static void disconnect();
    // Saved and no client connected: the tree kept when its save at the last client's going
    // failed is let go (Delete), as that going would have.
    static void releaseUnusedTree();

    static std::shared_ptr<ConfigEntry> root();
    static int connectionCount();
    static QString configFilePath();
    static QString bootFilePath();

    // Copies a file beside itself under a dated name ("Config-20261212-184500.xml"); the copy's
    // path, or empty text when it could not be made.
    static QString keepDatedCopy(const QString& path);
    // Moves a file that cannot be read (so cannot be copied) aside to a dated name; the new path,
    // or empty text when it could not be moved.
    static QString moveAside(const QString& path);
    // A free dated name beside the file ("Config-20261212-184500.xml", "…-2.xml" when taken).
    static QString datedName(const QString& path);

    // Keeps the file under a free dated name beside it, by copying or moving it (keep); the
    // dated path, or empty text when that failed.
    static QString keepUnderDatedName(
        const QString& path, const std::function<bool(const QString&, const QString&)>& keep);

    // Test hook: where the boot file lies (default: the program's folder). How the error log is
    // obtained: ErrorLogClient::setAttacher.
    static void setBootFolder(const QString& folder);

private:
    // Tears the tree down and lets it go: the end of the last connection.
    static void releaseTree();
};

} // namespace qv
