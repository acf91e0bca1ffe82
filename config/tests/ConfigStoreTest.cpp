// The configuration server's life cycle in one process: which file the first connection loads,
// the version test, the save at the last disconnection, and the files that are never lost.
#include "config/ConfigConnector.h"
#include "config/ConfigEntry.h"
#include "config/ConfigSaver.h"
#include "config/ConfigStore.h"
#include "interfaces/ConfigClient.h"

#include "tests/support/FileSizeCap.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString s_bootXml = QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">"
                                         "<ConfigEntry Name=\"Version\" ContentType=\"Integer\">1</ConfigEntry>"
                                         "<ConfigEntry Name=\"FromBoot\" ContentType=\"String\">yes</ConfigEntry>"
                                         "</ConfigEntry>");

QString configXml(const QString& version, const QString& extra = QString())
{
    return QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">%1"
                          "<ConfigEntry Name=\"FromConfig\" ContentType=\"String\">yes</ConfigEntry>%2</ConfigEntry>")
        .arg(version.isEmpty()
                ? QString()
                : QStringLiteral("<ConfigEntry Name=\"Version\" ContentType=\"Integer\">%1</ConfigEntry>").arg(version),
            extra);
}

void writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ConfigStoreTest : public ::testing::Test
{
protected:
    ConfigStoreTest()
    {
        test::prepareTestHome();
        m_bootFolder = QDir(test::testHome()).filePath(QStringLiteral("program"));
        QDir().mkpath(m_bootFolder);
        ConfigStore::setBootFolder(m_bootFolder);
        // The server lets the error log go at its last disconnection; hand it the stand-in again.
        ErrorLogClient::setAttacher([this] {
            ErrorLogClient::attachTo(m_errorLog->handle());
            return AttachResult();
        });
    }
    ~ConfigStoreTest() override
    {
        ErrorLogClient::setAttacher({});
        ConfigStore::setBootFolder({});
    }

    QString dataFolder() const { return QDir(test::testHome()).filePath(QStringLiteral("data/Orvane")); }
    QString configPath() const { return QDir(dataFolder()).filePath(QStringLiteral("Config.xml")); }
    void writeBoot() { writeFile(QDir(m_bootFolder).filePath(QStringLiteral("BootConfig.xml")), s_bootXml); }
    void writeConfig(const QString& text)
    {
        QDir().mkpath(dataFolder());
        writeFile(configPath(), text);
    }
    QStringList datedCopies() const
    {
        return QDir(dataFolder()).entryList({ QStringLiteral("Config-*.xml") }, QDir::Files);
    }
    static std::shared_ptr<ConfigConnector> connect() { return std::make_shared<ConfigConnector>(); }
    static std::shared_ptr<ConfigEntry> rootOf(const std::shared_ptr<ConfigConnector>& c)
    {
        return c->Cfg().localAs<ConfigEntry>();
    }

    test::ScopedErrorLog m_errorLog;
    QString m_bootFolder;
};

TEST_F(ConfigStoreTest, CurrentVersionLoadsTheFileAndLogsOnlyTheStart)
{
    writeBoot();
    writeConfig(configXml(QStringLiteral("1")));
    {
        const auto connector = connect();
        EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("FromConfig")), QVariant(QStringLiteral("yes")));
        EXPECT_EQ(rootOf(connector)->Name(), QStringLiteral("Root"));
        EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config" }));
        EXPECT_TRUE(m_errorLog->lines().isEmpty()) << m_errorLog->lines().join(u'\n').toStdString();
        EXPECT_EQ(connector->FileName(), QStringLiteral("Config.xml"));
        EXPECT_EQ(connector->Componant(), QStringLiteral("Config"));
        EXPECT_EQ(connector->Version(), QStringLiteral("1.0.0"));
        EXPECT_EQ(connector->FullFileName(), configPath());
    }
    EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config", "Stop Config" }));
    EXPECT_TRUE(datedCopies().isEmpty());
}

// A file with another version, or none, or one that does not load, is kept under a dated name
// before the boot file is loaded over it. One that does not load is not called old: the load's
// failure, logged before, says why.
TEST_F(ConfigStoreTest, OtherVersionsRevertToTheBootFileAndKeepTheOldFile)
{
    // A file nested too deeply is refused before its tree is built, like one that does not parse.
    const QString deep = configXml(QStringLiteral("1"),
        QStringLiteral("<ConfigEntry Name=\"L\" ContentType=\"Collection\">").repeated(300)
            + QStringLiteral("</ConfigEntry>").repeated(300));
    const QString oldVersion = QStringLiteral("Old Config Version found - reverting to Boot Config");
    const QString notLoaded = QStringLiteral("Config File could not be loaded - reverting to Boot Config");
    const struct
    {
        QString file;
        QString said;
        const char* why; // the load's failure, when it did not load
    } cases[] = { { configXml(QString()), oldVersion, nullptr }, { configXml(QStringLiteral("2")), oldVersion, nullptr },
        { QStringLiteral("<ConfigEntry Name="), notLoaded, "Premature end of document" },
        { deep, notLoaded, "the document nests elements more than 256 levels deep" },
        { QStringLiteral("<ConfigEntry>").repeated(100000), notLoaded,
            "the document nests elements more than 256 levels deep" } };
    for (const auto& [old, said, why] : cases) {
        test::prepareTestHome();
        QDir().mkpath(m_bootFolder);
        writeBoot();
        writeConfig(old);
        m_errorLog->takeLines();
        {
            const auto connector = connect();
            EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("FromBoot")), QVariant(QStringLiteral("yes")));
            const QStringList copies = datedCopies();
            ASSERT_EQ(copies.size(), 1) << old.toStdString();
            EXPECT_EQ(readFile(QDir(dataFolder()).filePath(copies.first())), old);
            EXPECT_TRUE(m_errorLog->hasLineContaining(QStringLiteral("ConfigConnector.Class_Initialize: ") + said
                + QStringLiteral(" - the old file is kept as ") + QDir(dataFolder()).filePath(copies.first())))
                << m_errorLog->lines().join(u'\n').toStdString();
            if (why) {
                EXPECT_TRUE(m_errorLog->hasLineContaining(
                    QStringLiteral("ConfigEntry.LoadFromFile: Failed to load ") + configPath() + QStringLiteral(": ")
                    + QString::fromLatin1(why)))
                    << m_errorLog->lines().join(u'\n').toStdString();
            }
            // The tree names the kept file, for the control panel to tell.
            EXPECT_EQ(rootOf(connector)->GetContent(ConfigClient::keptFileKey).toString(),
                QDir(dataFolder()).filePath(copies.first()));
        }
        EXPECT_TRUE(readFile(configPath()).contains(QStringLiteral("FromBoot")));
    }
}

// When no copy of an old or damaged file can be kept (a nearly full disk: here a cap on the size
// of files this process writes), the file is never written over: the tree goes to a new dated
// name, and the log says where.
TEST_F(ConfigStoreTest, AFileThatCouldNotBeCopiedIsNeverWrittenOver)
{
    const QString padding = QStringLiteral("<ConfigEntry Name=\"Big\" ContentType=\"String\">%1</ConfigEntry>")
                                .arg(QString(42000, QLatin1Char('x')));
    const struct
    {
        const char* what;
        QString file;
        const char* logged;
    } cases[] = {
        { "old version", configXml(QStringLiteral("2"), padding),
            "ConfigConnector.Class_Initialize: Old Config Version found - reverting to Boot Config - the old file "
            "could not be copied and is left as it was; the configuration is saved as " },
        { "dropped elements",
            configXml(QStringLiteral("1"),
                padding + QStringLiteral("<ConfigEntry Name=\"Bad\" ContentType=\"Integer\">x</ConfigEntry>")),
            "ConfigConnector.Class_Initialize: Config File loaded without 1 element(s) - the file could not be "
            "copied and is left as it was; the configuration is saved as " },
    };
    for (const auto& c : cases) {
        test::prepareTestHome();
        QDir().mkpath(m_bootFolder);
        writeBoot();
        writeConfig(c.file);
        m_errorLog->takeLines();
        {
            auto cap = std::make_unique<test::FileSizeCap>(16 * 1024);
            const auto connector = connect();
            cap.reset(); // room again for the save
            rootOf(connector)->SetContent(QStringLiteral("new"), QStringLiteral("Added"));
            EXPECT_TRUE(datedCopies().isEmpty()) << c.what;
        }
        EXPECT_EQ(readFile(configPath()), c.file) << c.what;
        const QStringList saved = datedCopies();
        ASSERT_EQ(saved.size(), 1) << c.what;
        const QString savedPath = QDir(dataFolder()).filePath(saved.first());
        EXPECT_TRUE(readFile(savedPath).contains(QStringLiteral("Added"))) << c.what;
        EXPECT_TRUE(m_errorLog->hasLineContaining(QString::fromLatin1(c.logged) + savedPath))
            << c.what << m_errorLog->lines().join(u'\n').toStdString();
        EXPECT_TRUE(
            m_errorLog->hasLineContaining(QStringLiteral("ConfigConnector.Class_Terminate: The configuration is "
                                                         "saved as %1; %2 is left as it was")
                                              .arg(savedPath, configPath())))
            << c.what;

        // The next run starts from the file as it was, and saves over it once a copy is kept.
        {
            const auto connector = connect();
            EXPECT_EQ(datedCopies().size(), 2) << c.what;
        }
        EXPECT_NE(readFile(configPath()), c.file) << c.what;
    }
}

// A configuration file that cannot be read (here a folder in its place, which no user reads as a
// file) cannot be copied: it is moved aside under a dated name, so that the configuration saved at
// the end (a recovered one, say) takes its place and the next start is configured again.
TEST_F(ConfigStoreTest, AnUnreadableFileIsMovedAsideAndTheNextSaveTakesItsPlace)
{
    writeBoot();
    QDir().mkpath(configPath());
    m_errorLog->takeLines();
    {
        const auto connector = connect();
        EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("FromBoot")), QVariant(QStringLiteral("yes")));
        const QStringList kept
            = QDir(dataFolder()).entryList({ QStringLiteral("Config-*.xml") }, QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = QDir(dataFolder()).filePath(kept.first());
        EXPECT_TRUE(QFileInfo(keptPath).isDir());
        EXPECT_EQ(rootOf(connector)->GetContent(ConfigClient::keptFileKey).toString(), keptPath);
        EXPECT_TRUE(m_errorLog->hasLineContaining(QStringLiteral("ConfigConnector.Class_Initialize: Config File could not "
                                                                 "be read - reverting to Boot Config - the file is kept as ")
            + keptPath))
            << m_errorLog->lines().join(u'\n').toStdString();
        rootOf(connector)->SetContent(QStringLiteral("recovered"), QStringLiteral("Added"));
    }
    EXPECT_TRUE(readFile(configPath()).contains(QStringLiteral("recovered")));
    {
        const auto connector = connect();
        EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("Added")), QVariant(QStringLiteral("recovered")));
    }
}

TEST_F(ConfigStoreTest, OnlyABootFileLoadsItWithoutAVersionTest)
{
    writeFile(QDir(m_bootFolder).filePath(QStringLiteral("BootConfig.xml")),
        QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\"><ConfigEntry Name=\"Version\" "
                       "ContentType=\"Integer\">7</ConfigEntry></ConfigEntry>"));
    {
        const auto connector = connect();
        EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("Version")), QVariant::fromValue(qint16(7)));
        EXPECT_TRUE(m_errorLog->lines().isEmpty());
    }
    EXPECT_TRUE(readFile(configPath()).contains(QStringLiteral("Version")));
}

TEST_F(ConfigStoreTest, NeitherFileGivesAnEmptyRootThatIsStillSaved)
{
    {
        const auto connector = connect();
        EXPECT_TRUE(m_errorLog->hasLineContaining(
            QStringLiteral("ConfigConnector.Class_Initialize: Can't locate a Config File (0)")));
        EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config" }));
        rootOf(connector)->SetContent(QStringLiteral("v"), QStringLiteral("Put"));
    }
    EXPECT_TRUE(readFile(configPath()).contains(QStringLiteral("Put")));
}

// A client may release its connector before the root: the server keeps its error log until its
// last object is gone, so the root's stop note and every count still reach it.
TEST_F(ConfigStoreTest, TheStopNoteDoesNotDependOnTheOrderOfRelease)
{
    writeConfig(configXml(QStringLiteral("1")));
    auto connector = connect();
    auto root = rootOf(connector);
    auto child = root->findEntry(QStringLiteral("FromConfig"));
    connector.reset();
    EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config" }));
    EXPECT_TRUE(ErrorLogClient::isAttached());
    root.reset();
    EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config", "Stop Config" }));
    EXPECT_TRUE(ErrorLogClient::isAttached()) << "an entry is still held";
    child.reset();
    EXPECT_EQ(m_errorLog->liveCount(QStringLiteral("ConfigEntry")), 0);
    EXPECT_EQ(m_errorLog->liveCount(QStringLiteral("ConfigConnector")), 0);
    // Let go once the last object has gone.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ErrorLogClient::isAttached());
}

// A prompt save is written on a thread of its own and may end after a newer save of the same file
// (a client's SaveToFile, the last connection's): the older tree is dropped, not put over the newer.
TEST_F(ConfigStoreTest, AnOlderSaveEndingAfterANewerOneIsDropped)
{
    QDir().mkpath(dataFolder());
    const QString path = QDir(dataFolder()).filePath(QStringLiteral("Ordered.xml"));
    QSaveFile newer(path);
    QSaveFile older(path);
    for (QSaveFile* file : { &newer, &older })
        ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    newer.write("newer");
    older.write("older");
    EXPECT_TRUE(ConfigSaver::instance().commitInOrder(newer, path, 20));
    EXPECT_TRUE(ConfigSaver::instance().commitInOrder(older, path, 10));
    EXPECT_EQ(readFile(path), QStringLiteral("newer"));
    QDir folder(dataFolder());
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList({ QStringLiteral("Ordered.xml") }));
}

TEST_F(ConfigStoreTest, ConnectionsShareOneTreeAndTheLastOneSaves)
{
    writeConfig(configXml(QStringLiteral("1")));
    auto first = connect();
    auto second = connect();
    EXPECT_TRUE(first->Cfg().isSameObject(second->Cfg()));
    EXPECT_EQ(ConfigStore::connectionCount(), 2);
    rootOf(first)->SetContent(QStringLiteral("changed"), QStringLiteral("FromConfig"));
    first.reset();
    EXPECT_FALSE(readFile(configPath()).contains(QStringLiteral("changed")));
    EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config" }));
    second.reset();
    EXPECT_TRUE(readFile(configPath()).contains(QStringLiteral("changed")));
    EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config", "Stop Config" }));
    EXPECT_EQ(m_errorLog->liveCount(QStringLiteral("ConfigEntry")), 0);

    // A new connection reloads what was written and notes the start again.
    const auto again = connect();
    EXPECT_EQ(rootOf(again)->GetContent(QStringLiteral("FromConfig")), QVariant(QStringLiteral("changed")));
    EXPECT_EQ(m_errorLog->notes().last(), QStringLiteral("Start Config"));
}

// A load that dropped an element keeps the file as it was before the save can overwrite it.
TEST_F(ConfigStoreTest, ALoadThatDroppedElementsKeepsTheFile)
{
    const QString old = configXml(QStringLiteral("1"),
        QStringLiteral("<ConfigEntry Name=\"Bad\" ContentType=\"Integer\">x</ConfigEntry>"
                       "<ConfigEntry Name=\"fromconfig\" ContentType=\"Empty\"/>"));
    writeConfig(old);
    {
        const auto connector = connect();
        EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("FromConfig")), QVariant(QStringLiteral("yes")));
    }
    const QStringList copies = datedCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(QDir(dataFolder()).filePath(copies.first())), old);
    EXPECT_TRUE(m_errorLog->hasLineContaining(
        QStringLiteral("the file as it was is kept as ") + QDir(dataFolder()).filePath(copies.first())));
    EXPECT_FALSE(readFile(configPath()).contains(QStringLiteral("Bad")));
}

// Loading lets other calls in (each entry registers with the error log): a client that connects
// and disconnects meanwhile must neither note a second start nor save and tear down a half-loaded tree.
TEST_F(ConfigStoreTest, AConnectionThatComesAndGoesDuringTheLoadLeavesItWhole)
{
    writeConfig(configXml(
        QStringLiteral("1"), QStringLiteral("<ConfigEntry Name=\"Last\" ContentType=\"Integer\">9</ConfigEntry>")));
    m_errorLog->runInsideInitialize(3, [] { std::make_shared<ConfigConnector>().reset(); });
    {
        const auto connector = connect();
        EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("Last")), QVariant::fromValue(qint16(9)));
        EXPECT_EQ(ConfigStore::connectionCount(), 1);
        EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config" }));
        EXPECT_TRUE(readFile(configPath()).contains(QStringLiteral("Last")));
    }
    EXPECT_EQ(m_errorLog->notes(), QStringList({ "Start Config", "Stop Config" }));
    EXPECT_TRUE(readFile(configPath()).contains(QStringLiteral("Last")));
}

TEST_F(ConfigStoreTest, AMissingDataFolderLeavesTheFilePathEmpty)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QDir(test::testHome()).filePath(QStringLiteral("no-such-folder")).toUtf8());
    writeBoot();
    {
        const auto connector = connect();
        EXPECT_EQ(connector->FullFileName(), QString());
        EXPECT_EQ(connector->FileName(), QStringLiteral("Config.xml"));
        EXPECT_EQ(rootOf(connector)->GetContent(QStringLiteral("FromBoot")), QVariant(QStringLiteral("yes")));
        EXPECT_TRUE(m_errorLog->hasLineContaining(
            QStringLiteral("Startup.GetConfigLocation: Unable to access local data folder")));
    }
    EXPECT_TRUE(m_errorLog->hasLineContaining(QStringLiteral("ConfigEntry.SaveToFile: Path/File access error")));
    qputenv("XDG_DATA_HOME", saved);
}

TEST_F(ConfigStoreTest, TheShippedBootFileLoadsWhole)
{
    ConfigStore::setBootFolder(QStringLiteral(QV_CONFIG_SOURCE_DIR));
    const auto connector = connect();
    const auto root = rootOf(connector);
    EXPECT_EQ(root->lastLoadDropped(), 0);
    EXPECT_EQ(root->GetContent(QStringLiteral("Version")), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(root->findEntry(QStringLiteral("Componants"))->ContentType(), QStringLiteral("Collection"));
    EXPECT_TRUE(m_errorLog->lines().isEmpty()) << m_errorLog->lines().join(u'\n').toStdString();
}

} // namespace
