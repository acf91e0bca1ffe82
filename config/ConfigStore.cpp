#include "config/ConfigStore.h"
#include "interfaces/ConfigClient.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/CallDeferred.h"
#include "config/ConfigChangeJournal.h"
#include "config/ConfigEntry.h"
#include "config/ConfigEntryXml.h"
#include "config/ConfigFileOwner.h"
#include "config/ConfigLog.h"
#include "config/ConfigSaver.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/MessageBox.h"
#include "platform/runtime/VariantConversion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <limits>

namespace qv {

namespace {

    struct State
    {
        std::shared_ptr<ConfigEntry> root;
        QString configFilePath;
        // Where the tree is saved instead of the configuration file, while that file must be left
        // as it is (no copy of it could be kept); empty otherwise.
        QString savePath;
        QString bootFolder;
        int connections = 0;
        // The configuration file's ownership, in the server (none in a process that serves the
        // tree without a server's start); while another server holds the file, it is tried again
        // every moment, and the connections wait for it within a bound.
        std::unique_ptr<ConfigFileOwner> owner;
        std::unique_ptr<QTimer> filePoll;
        std::unique_ptr<QTimer> fileWait;
        std::function<void()> fileWaitEnded;
    };

    State& state()
    {
        static State s_state;
        return s_state;
    }

    const QString s_startup = QStringLiteral("Startup");
    const QString s_connector = QStringLiteral("ConfigConnector");
    // The queue of the connections that wait for the configuration file (CallDeferred).
    const char s_waitingForFile = 0;
    constexpr int s_filePollMs = 100;

    void fileWaitEnded()
    {
        if (state().fileWaitEnded)
            state().fileWaitEnded();
    }

    // A save cut short (a kill, a power loss) leaves its unfinished copy beside the file, named as the
    // save names it ("Config.xml.XXXXXX"): the server that now owns the file removes it, since no
    // save of another server can be under way.
    void removeUnfinishedSaves()
    {
        const QFileInfo file(state().configFilePath);
        const QRegularExpression unfinished(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
        const QFileInfoList near = file.dir().entryInfoList(
            { file.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& left : near) {
            if (!unfinished.match(left.fileName()).hasMatch() || left.isSymLink())
                continue;
            if (QFile::remove(left.filePath()))
                qCInfo(lcConfig) << "removed what an unfinished save left:" << left.filePath();
            else
                qCWarning(lcConfig) << "cannot remove what an unfinished save left:" << left.filePath();
        }
    }

    // The other server has let go of the file: this one takes it and serves the waiting
    // connections, which read the tree the other one saved last.
    void tryFileAgain()
    {
        State& s = state();
        if (!s.owner->tryTake())
            return;
        s.filePoll->stop();
        s.fileWait->stop();
        removeUnfinishedSaves();
        qCInfo(lcConfig) << "the configuration file is free now:" << s.configFilePath;
        if (AutomationBus* bus = AutomationBus::existingInstance())
            bus->serveDeferred(&s_waitingForFile);
        fileWaitEnded();
    }

    // Why the file is not free: the other server's last save waits to be written (a full disk), or
    // the other server simply holds it.
    QString heldFileText()
    {
        const State& s = state();
        const QString saveWaits = s.owner->holderSaveWaits();
        if (saveWaits.isEmpty())
            return QStringLiteral("The configuration file %1 is in use by another configuration server (%2)")
                .arg(s.configFilePath, s.owner->holder());
        const bool noRoom = saveWaits.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))
            || saveWaits.contains(QString::fromLocal8Bit(std::strerror(EDQUOT)));
        return QStringLiteral("The configuration file %1 is not free yet: the last save of the configuration, by the "
                              "configuration server of %2, %3 (%4). That save is tried again every few seconds, and "
                              "the configuration is served once it has landed")
            .arg(s.configFilePath, s.owner->holder(),
                noRoom ? QStringLiteral("waits for room on the disk") : QStringLiteral("cannot be written yet"),
                saveWaits);
    }

    // The file stayed held for the whole wait: the waiting connections fail, saying why.
    void stopWaitingForFile()
    {
        const AutomationError refusal(AutomationError::PathFileAccess, heldFileText(), ConfigStore::component);
        ErrorLogClient::log(ConfigStore::component, s_connector, QStringLiteral("Class_Initialize"),
            refusal.description(), refusal.number());
        if (AutomationBus* bus = AutomationBus::existingInstance())
            bus->refuseDeferred(&s_waitingForFile, refusal);
        fileWaitEnded();
    }

    // Takes the configuration file for this server, or begins to try again until it is free.
    void takeFile()
    {
        State& s = state();
        s.owner = std::make_unique<ConfigFileOwner>(s.configFilePath);
        if (s.owner->tryTake()) {
            removeUnfinishedSaves();
            return;
        }
        if (!s.owner->failure().isEmpty()) {
            // A folder that takes no lock file: nobody can own the file, and this server goes on
            // without, as the save would have to.
            qCWarning(lcConfig) << "cannot make" << s.owner->lockPath() << ":" << s.owner->failure();
            s.owner.reset();
            return;
        }
        qCInfo(lcConfig) << s.configFilePath << "is held by" << s.owner->holder() << "- connections wait for it";
        s.filePoll = std::make_unique<QTimer>();
        s.filePoll->setInterval(s_filePollMs);
        QObject::connect(s.filePoll.get(), &QTimer::timeout, &tryFileAgain);
        s.filePoll->start();
        s.fileWait = std::make_unique<QTimer>();
        s.fileWait->setSingleShot(true);
        s.fileWait->setInterval(ConfigStore::fileWaitMs);
        QObject::connect(s.fileWait.get(), &QTimer::timeout, &stopWaitingForFile);
    }

    // A connection while another server holds the file waits for it, the wait's bound running
    // from the first that waits.
    void awaitFile()
    {
        State& s = state();
        if (!s.owner || s.owner->isHeld())
            return;
        if (!s.fileWait->isActive())
            s.fileWait->start();
        throw CallDeferred(&s_waitingForFile);
    }

    // No copy of the configuration file could be kept: it is never written over, and this run's
    // tree is saved under a new dated name instead. The text that says so for the log.
    QString saveElsewhere(const QString& subject)
    {
        State& s = state();
        s.savePath = ConfigStore::datedName(s.configFilePath);
        ConfigEntry::setDefaultFilePath(s.savePath);
        return subject + QStringLiteral(" could not be copied and is left as it was; the configuration is saved as ")
            + s.savePath;
    }

    // The stored version is accepted only when it is the number 1.
    bool isCurrentVersion(const QVariant& version)
    {
        const VariantKind kind = VariantConversion::kindOf(version);
        if (kind == VariantKind::Empty || kind == VariantKind::Null)
            return false;
        const Converted<QVariant> number = VariantConversion::convert(version, VariantKind::Double);
        return number && number.value.toDouble() == 1.0;
    }

    bool isReadable(const QString& path)
    {
        QFile file(path);
        return ConfigEntryXml::openForReading(file);
    }

    // The boot file took the place of the configuration file, which is kept as `kept`.
    void noteKeptFile(ConfigEntry& root, const QString& kept)
    {
        root.SetContent(kept, ConfigClient::keptFileKey);
    }

} // namespace

void ConfigStore::start()
{
    State& s = state();
    s.configFilePath = getConfigLocation(fileName);
    if (!s.configFilePath.isEmpty())
        takeFile();
    ConfigChangeJournal::instance().setChangeHook([] { ConfigSaver::instance().noteChange(); });
    // From the event loop, where the server serves while it waits for the error log.
    QTimer::singleShot(0, [] {
        if (!ErrorLogClient::ensureAttached())
            MessageBox::show(
                QStringLiteral("Config Unrecoverable Error - Unable to attach to Error Log"), MessageBox::Buttons::Ok);
    });
}

void ConfigStore::noteSaveWaits(const QString& failure)
{
    if (state().owner)
        state().owner->noteSaveWaits(failure);
}

bool ConfigStore::waitsForFile()
{
    const AutomationBus* bus = AutomationBus::existingInstance();
    return bus && bus->hasDeferred(&s_waitingForFile);
}

void ConfigStore::setFileWaitEndedHandler(std::function<void()> handler)
{
    state().fileWaitEnded = std::move(handler);
}

void ConfigStore::end()
{
    if (AutomationBus* bus = AutomationBus::existingInstance())
        bus->refuseDeferred(&s_waitingForFile,
            AutomationError(AutomationError::CannotCreate,
                QStringLiteral("The configuration server ended before the configuration file %1 was free")
                    .arg(state().configFilePath),
                component));
    ConfigSaver::instance().saveNow();
    // A tree kept after the last client went, since it could not be saved then, is saved now.
    releaseUnusedTree();
    // What clients still hold ends with the process, after the application's loop: it can make
    // no call any more, so it tells the error log nothing.
    ErrorLogClient::detach();
}

QString ConfigStore::getConfigLocation(const QString& name)
{
    const QString local = AppFolders::localAppData();
    if (local.isEmpty() || !QFileInfo(local).isDir()) {
        ErrorLogClient::log(component, s_startup, QStringLiteral("GetConfigLocation"),
            QStringLiteral("Unable to access local data folder"));
        return {};
    }
    const QDir folder(AppFolders::dataFolder());
    if (!folder.exists() && !QDir(local).mkdir(AppFolders::dataFolderName)) {
        ErrorLogClient::log(component, s_startup, QStringLiteral("GetConfigLocation"),
            QStringLiteral("Unable to access local data folder"));
        return {};
    }
    return folder.filePath(name);
}

QString ConfigStore::datedName(const QString& path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name
        = info.dir().filePath(info.completeBaseName() + QLatin1Char('-') + stamp + QLatin1Char('.') + info.suffix());
    for (int n = 2; QFile::exists(name); ++n)
        name = info.dir().filePath(info.completeBaseName() + QLatin1Char('-') + stamp + QLatin1Char('-')
            + QString::number(n) + QLatin1Char('.') + info.suffix());
    return name;
}

QString ConfigStore::moveAside(const QString& path)
{
    return keepUnderDatedName(path, [](const QString& from, const QString& to) { return QFile::rename(from, to); });
}

QString ConfigStore::keepDatedCopy(const QString& path)
{
    return keepUnderDatedName(path, [](const QString& from, const QString& to) { return QFile::copy(from, to); });
}

QString ConfigStore::keepUnderDatedName(
    const QString& path, const std::function<bool(const QString&, const QString&)>& keep)
{
    const QString kept = datedName(path);
    if (!keep(path, kept)) {
        qCWarning(lcConfig) << "cannot keep" << path << "as" << kept;
        return {};
    }
    return kept;
}

bool ConfigStore::connect()
{
    awaitFile();
    State& s = state();
    const QString routine = QStringLiteral("Class_Initialize");
    QString message;
    bool counted = false;
    try {
        s.configFilePath = getConfigLocation(fileName);
        ConfigEntry::setDefaultFilePath(s.savePath.isEmpty() ? s.configFilePath : s.savePath);
        if (s.connections >= std::numeric_limits<qint16>::max())
            throw AutomationError::overflow();
        // Counted before the load: loading lets other calls in (every entry registers with the
        // error log), and a connection that comes and goes meanwhile must not tear the tree down.
        ++s.connections;
        counted = true;
        // Attaching lets other calls in too: a connection that comes meanwhile may load the tree,
        // so whether this one is the first is known only after it.
        if (!s.root && !ErrorLogClient::ensureAttached())
            MessageBox::show(QStringLiteral("Unable to obtain reference to Error Log"), MessageBox::Buttons::Ok);
        const bool first = !s.root;
        if (first) {
            auto root = ConfigEntry::make();
            root->setServerRoot(true);
            s.root = root;
            ConfigChangeJournal::instance().setRoot(root);
            const QString boot = bootFilePath();
            if (!s.configFilePath.isEmpty() && QFile::exists(s.configFilePath) && !isReadable(s.configFilePath)) {
                // A file that cannot be read cannot be copied either: it is moved aside, so that the
                // configuration saved later (a recovered one, say) takes its place.
                message = QStringLiteral("Config File could not be read - reverting to Boot Config");
                const QString kept = moveAside(s.configFilePath);
                message += kept.isEmpty() ? saveElsewhere(QStringLiteral(" - the file"))
                                          : QStringLiteral(" - the file is kept as ") + kept;
                root->LoadFromFile(boot);
                noteKeptFile(*root, kept);
            } else if (!s.configFilePath.isEmpty() && QFile::exists(s.configFilePath)) {
                const bool loaded = root->LoadFromFile(s.configFilePath);
                if (!loaded || !isCurrentVersion(root->GetContent(QStringLiteral("Version")))) {
                    // The file is never lost: it is kept beside itself before the boot file replaces it.
                    // One that did not load is not old: the load's failure, logged just before, says why.
                    message = loaded ? QStringLiteral("Old Config Version found - reverting to Boot Config")
                                     : QStringLiteral("Config File could not be loaded - reverting to Boot Config");
                    const QString kept = keepDatedCopy(s.configFilePath);
                    message += kept.isEmpty() ? saveElsewhere(QStringLiteral(" - the old file"))
                                              : QStringLiteral(" - the old file is kept as ") + kept;
                    root->LoadFromFile(boot);
                    noteKeptFile(*root, kept.isEmpty() ? s.configFilePath : kept);
                } else if (root->lastLoadDropped() > 0) {
                    const QString kept = keepDatedCopy(s.configFilePath);
                    ErrorLogClient::log(component, s_connector, routine,
                        QStringLiteral("Config File loaded without %1 element(s)").arg(root->lastLoadDropped())
                            + (kept.isEmpty() ? saveElsewhere(QStringLiteral(" - the file"))
                                              : QStringLiteral(" - the file as it was is kept as ") + kept));
                }
            } else if (QFile::exists(boot)) {
                root->LoadFromFile(boot);
            } else {
                message = QStringLiteral("Can't locate a Config File");
            }
        }
        // A tree that is the configuration file as it stands needs no save until it changes.
        if (first && message.isEmpty() && s.root && s.root->lastLoadDropped() == 0 && s.savePath.isEmpty()
            && QFileInfo(s.configFilePath).isFile())
            ConfigSaver::instance().markSaved();
        if (first)
            ErrorLogClient::noteStart(component);
    } catch (const std::exception& e) {
        ErrorLogClient::logFailure(component, s_connector, routine, e);
        if (!message.isEmpty())
            ErrorLogClient::log(component, s_connector, routine, message);
        return counted;
    }
    if (!message.isEmpty())
        ErrorLogClient::log(component, s_connector, routine, message);
    return true;
}

void ConfigStore::disconnect()
{
    State& s = state();
    if (s.connections <= 0)
        return;
    --s.connections;
    if (s.connections > 0)
        return;
    // A tree whose file could not be written stays until a later try saves it (the saver lets it
    // go then), so that neither this server's end nor the next connection loses it.
    bool saved = false;
    if (s.root && !ConfigSaver::instance().saveBeforeRelease(&saved))
        return;
    if (saved && !s.savePath.isEmpty())
        ErrorLogClient::log(component, s_connector, QStringLiteral("Class_Terminate"),
            QStringLiteral("The configuration is saved as %1; %2 is left as it was").arg(s.savePath, s.configFilePath));
    releaseTree();
}

void ConfigStore::releaseUnusedTree()
{
    if (state().connections == 0 && state().root)
        releaseTree();
}

void ConfigStore::releaseTree()
{
    State& s = state();
    if (auto root = std::exchange(s.root, nullptr)) {
        ConfigChangeJournal::instance().setRoot(nullptr);
        s.savePath.clear();
        ConfigEntry::setDefaultFilePath(s.configFilePath);
        root->Delete();
        // The root notes the stop of "Config" when its last holder lets go, here unless a
        // client still holds it.
        root.reset();
    }
    // A client may still hold entries, the root among them: the error log stays until the last
    // of them is gone, so that their counts and the stop note still reach it.
    ErrorLogClient::detachWhenUnused();
}

std::shared_ptr<ConfigEntry> ConfigStore::root()
{
    return state().root;
}

int ConfigStore::connectionCount()
{
    return state().connections;
}

QString ConfigStore::configFilePath()
{
    return state().configFilePath;
}

QString ConfigStore::bootFilePath()
{
    // QV_CONFIG_BOOT_FOLDER stands in for the program's folder where a test must change the boot
    // file without touching the one that other tests' servers read.
    QString folder = state().bootFolder;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("QV_CONFIG_BOOT_FOLDER");
    if (folder.isEmpty())
        folder = AppFolders::programFolder();
    return QDir(folder).filePath(bootFileName);
}

void ConfigStore::setBootFolder(const QString& folder)
{
    state().bootFolder = folder;
}

} // namespace qv
