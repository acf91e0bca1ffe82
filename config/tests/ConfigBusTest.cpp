// The configuration store across processes on the private bus: a client walks, reads, changes
// and listens to the tree served by QVConfig; the first connection loads each kind of start-up
// file; a second process shares the tree; a client that crashes leaves the tree served.
// This test process stands in for the error log, so that it sees what the server logs.
#include "config/tests/ConfigBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/EventSink.h"

#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using ConfigBusTest = test::ConfigBusFixture;

TEST_F(ConfigBusTest, AnotherProcessWalksReadsChangesAndHearsTheTree)
{
    QFile::remove(configPath());
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    ASSERT_FALSE(root.handle().isLocal());
    EXPECT_EQ(root.Name(), QStringLiteral("Root"));
    EXPECT_EQ(root.handle().typeName(), QStringLiteral("ConfigEntry"));

    QStringList events;
    EventConnection connection(root.handle(), [&](const QString& event, QVariantList& args) {
        // The handler reads the entry concerned while the server waits on it.
        events << event + QLatin1Char(':') + ConfigEntryRef::fromVariant(args.value(0)).Reference();
    });

    // Create with type and default, read by reference and through the default member.
    const ConfigEntryRef logging
        = root.Entry(QStringLiteral("Componants.Test.Logging"), true, QStringLiteral("String"), QStringLiteral("On"));
    ASSERT_TRUE(logging);
    EXPECT_EQ(root.GetContent(QStringLiteral("componants.test.logging")), QVariant(QStringLiteral("On")));
    EXPECT_EQ(logging.handle().call(QString()), QVariant(QStringLiteral("On")));
    EXPECT_EQ(events,
        QStringList({ "AfterNewConfigEntryAdd:Root.Componants.New Entry", "ConfigEntryNameChange:Root.Componants.Test",
            "AfterNewConfigEntryAdd:Root.Componants.Test.New Entry",
            "ModifyConfigEntryContent:Root.Componants.Test.New Entry",
            "ConfigEntryNameChange:Root.Componants.Test.Logging" }));

    // Change: typed values keep their kind across the bus; text is fitted to a typed entry.
    events.clear();
    EXPECT_TRUE(root.SetContent(QVariant::fromValue(qint16(5000)), QStringLiteral("Componants.Test.TimerInterval")));
    EXPECT_FALSE(root.SetContent(QStringLiteral("7000"), QStringLiteral("Componants.Test.TimerInterval")));
    EXPECT_EQ(root.GetContent(QStringLiteral("Componants.Test.TimerInterval")), QVariant::fromValue(qint16(7000)));

    // Rename, walk, copy and attach, remove.
    EXPECT_TRUE(logging.SetName(QStringLiteral("Level"), false));
    const ConfigEntryRef section = root.Entry(QStringLiteral("Componants.Test"));
    QStringList names;
    for (const ConfigEntryRef& entry : section.ConfigEntries())
        names << entry.Name() + QString::number(entry.Index());
    EXPECT_EQ(names, QStringList({ "Level1", "TimerInterval2" }));
    EXPECT_TRUE(section.Parent().isSameEntry(root.Entry(QStringLiteral("Componants"))));

    const ConfigEntryRef copy = section.Copy();
    EXPECT_TRUE(copy.Parent().isNull());
    EXPECT_TRUE(copy.SetName(QStringLiteral("Copied"), false));
    events.clear();
    EXPECT_TRUE(root.Attach(copy, QStringLiteral("Componants")));
    EXPECT_EQ(events,
        QStringList(
            { "AfterNewConfigEntryAdd:Root.Componants.Copied", "AfterNewConfigEntryAdd:Root.Componants.Copied.Level",
                "AfterNewConfigEntryAdd:Root.Componants.Copied.TimerInterval",
                "ModifyConfigEntryContent:Root.Componants" }));
    events.clear();
    root.Remove(QStringLiteral("Componants.Copied"));
    EXPECT_EQ(events,
        QStringList({ "BeforeConfigEntryDelete:Root.Componants.Copied.Level",
            "BeforeConfigEntryDelete:Root.Componants.Copied.TimerInterval",
            "BeforeConfigEntryDelete:Root.Componants.Copied" }));
    EXPECT_TRUE(root.Entry(QStringLiteral("Componants.Copied")).isNull());

    // A detached entry made in the server loads a file there.
    const ConfigEntryRef fresh = ConfigEntryRef::create();
    EXPECT_EQ(fresh.ContentType(), QStringLiteral("Empty"));
    fresh.SetXML(QStringLiteral("<ConfigEntry Name=\"X\" ContentType=\"Collection\"><ConfigEntry Name=\"Y\" "
                                "ContentType=\"Integer\">3</ConfigEntry></ConfigEntry>"));
    EXPECT_EQ(fresh.GetContent(QStringLiteral("Y")), QVariant::fromValue(qint16(3)));
    EXPECT_TRUE(fresh.XML().contains(QStringLiteral("urn:qv:config")));
    EXPECT_TRUE(s_log->lines().isEmpty()) << s_log->lines().join(u'\n').toStdString();
}

// The first connection's start-up files, across real processes: what the tree is afterwards,
// what the server logs, and that the last connection writes the file.
TEST_F(ConfigBusTest, TheFirstConnectionLoadsEachKindOfStartupFile)
{
    const auto config = [](const QString& version) {
        return QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">%1"
                              "<ConfigEntry Name=\"Mine\" ContentType=\"String\">kept</ConfigEntry></ConfigEntry>")
            .arg(version.isEmpty()
                    ? QString()
                    : QStringLiteral("<ConfigEntry Name=\"Version\" ContentType=\"Integer\">%1</ConfigEntry>")
                          .arg(version));
    };
    const struct
    {
        const char* name;
        QString file; // empty: no Config.xml
        bool fromFile;
        const char* logged;
    } cases[] = { { "version 1", config(QStringLiteral("1")), true, nullptr },
        { "no version", config(QString()), false,
            "Old Config Version found - reverting to Boot Config - the old file is kept as " },
        { "version 2", config(QStringLiteral("2")), false,
            "Old Config Version found - reverting to Boot Config - the old file is kept as " },
        { "only the boot file", QString(), false, nullptr } };
    for (const auto& c : cases) {
        QDir(dataFolder()).removeRecursively();
        if (!c.file.isEmpty())
            writeConfig(c.file.toUtf8());
        s_log->takeLines();
        attach();
        ConfigEntryRef root = ConfigClient::root();
        EXPECT_EQ(root.GetContent(QStringLiteral("Mine")).isValid(), c.fromFile) << c.name;
        EXPECT_EQ(root.Entry(QStringLiteral("CommonFormat")).isNull(), c.fromFile) << c.name;
        if (c.logged)
            EXPECT_TRUE(s_log->hasLineContaining(QString::fromLatin1(c.logged)))
                << c.name << s_log->lines().join(u'\n').toStdString();
        else
            EXPECT_TRUE(s_log->lines().isEmpty()) << c.name << s_log->lines().join(u'\n').toStdString();
        root.SetContent(QStringLiteral("yes"), QStringLiteral("Written"));
        root = ConfigEntryRef();
        ConfigClient::detach();
        ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000)) << c.name;
        EXPECT_TRUE(readConfig().contains(QStringLiteral("Written"))) << c.name;
    }
    EXPECT_TRUE(s_log->notes().contains(QStringLiteral("Start Config")));
    EXPECT_TRUE(s_log->notes().contains(QStringLiteral("Stop Config")));
}

TEST_F(ConfigBusTest, NeitherFileGivesAnEmptyTreeThatIsWritten)
{
    QDir(dataFolder()).removeRecursively();
    // The boot file lies beside the built server; hide it for this case.
    const QString boot = QStringLiteral(QV_CONFIG_BOOT_FILE);
    ASSERT_TRUE(QFile::rename(boot, boot + QStringLiteral(".hidden")));
    const auto restore = qScopeGuard([&] { QFile::rename(boot + QStringLiteral(".hidden"), boot); });
    attach();
    EXPECT_TRUE(s_log->hasLineContaining(
        QStringLiteral("Config ConfigConnector.Class_Initialize: Can't locate a Config File (0)")));
    EXPECT_TRUE(ConfigClient::root().ConfigEntries().isEmpty());
    ConfigClient::root().SetContent(QVariant::fromValue(qint16(1)), QStringLiteral("Version"));
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));
    EXPECT_TRUE(readConfig().contains(QStringLiteral("Version")));
}

TEST_F(ConfigBusTest, ASecondProcessSharesTheTreeAndACrashLeavesItServed)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ConfigEntryRef root = ConfigClient::root();
    root.SetContent(QStringLiteral("from the test"), QStringLiteral("Shared.First"));

    int exitCode = 0;
    EXPECT_EQ(runClient({ QStringLiteral("get"), QStringLiteral("Shared.First"), QStringLiteral("set"),
                            QStringLiteral("Shared.Second"), QStringLiteral("from the client") },
                  &exitCode),
        QStringLiteral("from the test\nset"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(root.GetContent(QStringLiteral("Shared.Second")), QVariant(QStringLiteral("from the client")));
    // The client's release ended nothing: this process still holds a connection.
    EXPECT_TRUE(serverRunning());

    runClient({ QStringLiteral("set"), QStringLiteral("Shared.Third"), QStringLiteral("before the crash"),
                  QStringLiteral("crash") },
        &exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(root.GetContent(QStringLiteral("Shared.Third")), QVariant(QStringLiteral("before the crash")));
    EXPECT_TRUE(root.SetContent(QStringLiteral("still served"), QStringLiteral("Shared.Fourth")));

    // The last connection, this one, saves everything.
    root = ConfigEntryRef();
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));
    const QString saved = readConfig();
    for (const char* text : { "from the test", "from the client", "before the crash", "still served" })
        EXPECT_TRUE(saved.contains(QString::fromLatin1(text))) << text;
}

// A text that no file can hold, sent by a client in another process, is refused where it is set:
// False, the reason logged, nothing stored; the tree is still saved whole, also when it ends.
// The bus carries no NUL nor a lone surrogate (it takes UTF-8 text): what arrives of them is kept
// only when a file can hold it.
// The bus carries no NUL nor a lone surrogate (it takes UTF-8 text): a client refuses them before
// sending, with the store's words, as they would arrive altered.
TEST_F(ConfigBusTest, ATextNoFileCanHoldIsRefusedAndTheTreeIsStillSaved)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QStringLiteral("kept"), QStringLiteral("Texts.Value")));
    ConfigEntryRef named = root.Entry(QStringLiteral("Texts.Named"), true);
    const struct
    {
        const char* kind;
        QString text;
    } cases[] = {
        { "vertical tab", QStringLiteral("tab\x0bvt") },
        { "escape", QStringLiteral("\x1b[0m") },
        { "U+FFFF", QStringLiteral("a") + QChar(0xFFFF) },
        { "NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b") },
        { "lone surrogate", QStringLiteral("a") + QChar(0xD800) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        s_log->takeLines();
        EXPECT_FALSE(root.SetContent(c.text, QStringLiteral("Texts.Value")));
        EXPECT_FALSE(named.SetName(c.text, false));
        EXPECT_FALSE(root.SetContent(QStringLiteral("v"), QStringLiteral("Texts.") + c.text));
        EXPECT_FALSE(root.Entry(QStringLiteral("Texts.") + c.text, true));
        EXPECT_EQ(root.GetContent(QStringLiteral("Texts.Value")), QVariant(QStringLiteral("kept")));
        EXPECT_EQ(named.Name(), QStringLiteral("Named"));
        EXPECT_EQ(root.Entry(QStringLiteral("Texts")).ConfigEntries().size(), 2);
        EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("which the configuration file cannot hold")))
            << s_log->lines().join(u'\n').toStdString();
        EXPECT_TRUE(root.SaveToFile());
    }
    root = ConfigEntryRef();
    named = ConfigEntryRef();
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">kept<")));
}

// The project's own client sends a NUL or a lone surrogate as the bus would carry it only in part
// ("abc" for the first, "abc?def" for the second): it refuses the text itself, says why in the
// error log, and the store keeps what it held.
TEST_F(ConfigBusTest, AClientRefusesATextTheBusCannotCarryWhole)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QStringLiteral("kept"), QStringLiteral("Texts.Value")));
    const struct
    {
        const char* kind;
        const char* coded;
        const char* refusal;
    } cases[] = {
        { "NUL", "abc\\u0000def", "U+0000 at position 4" },
        { "lone surrogate", "abc\\uD800def", "U+D800 at position 4" },
        { "lone low surrogate", "abc\\uDC00", "U+DC00 at position 4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        s_log->takeLines();
        EXPECT_EQ(
            runClient({ QStringLiteral("setcoded"), QStringLiteral("Texts.Value"), QString::fromLatin1(c.coded) }),
            QStringLiteral("not set"));
        EXPECT_EQ(root.GetContent(QStringLiteral("Texts.Value")), QVariant(QStringLiteral("kept")));
        EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("ConfigEntry.SetContent: Not stored: the text holds the "
                                                            "character ")
            + QString::fromLatin1(c.refusal)))
            << s_log->lines().join(u'\n').toStdString();
    }
    // A pair of surrogates is one character, and is sent and kept whole.
    EXPECT_EQ(
        runClient({ QStringLiteral("setcoded"), QStringLiteral("Texts.Value"), QStringLiteral("a\\uD83D\\uDE00b") }),
        QStringLiteral("set"));
    EXPECT_EQ(root.GetContent(QStringLiteral("Texts.Value")), QVariant(QStringLiteral("a\U0001F600b")));
}

// A file in UTF-16 can hold what its reader decodes to a lone surrogate; no configuration file can
// hold it when written again. Every way in refuses such a text as setting it does: the load in
// place drops the element with the reason logged, and the tree is saved whole after it; the whole
// load (a recovery's) refuses the file and leaves the entry; the server's start-up keeps the rest of
// such a Config.xml, and saves the tree with what is set after.
TEST_F(ConfigBusTest, AFileHoldingATextNoFileCanHoldLoadsWithoutIt)
{
    const QChar lone(0xD800);
    const QString good = QStringLiteral("<ConfigEntry Name=\"Good\" ContentType=\"String\">fine</ConfigEntry>");
    const QString badChildren
        = QStringLiteral("<ConfigEntry Name=\"BadValue\" ContentType=\"String\">a%1b</ConfigEntry>"
                         "<ConfigEntry Name=\"Bad%1Name\" ContentType=\"String\">x</ConfigEntry>"
                         "<ConfigEntry Name=\"BadType\" ContentType=\"Str%1\"/>")
              .arg(lone);
    const auto utf16 = [](const QString& text) {
        const QString withMark = QChar(0xFEFF) + text;
        return QByteArray(reinterpret_cast<const char*>(withMark.utf16()), withMark.size() * 2);
    };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const QString version = QStringLiteral("<ConfigEntry Name=\"Version\" ContentType=\"Integer\">1</ConfigEntry>");

    // At the start: the rest of the file is the tree, a value set afterwards is saved at the end.
    QDir(dataFolder()).removeRecursively();
    QDir().mkpath(dataFolder());
    write(configPath(),
        utf16(QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">") + version + good + badChildren
            + QStringLiteral("</ConfigEntry>")));
    attach();
    ConfigEntryRef root = ConfigClient::root();
    EXPECT_EQ(root.GetContent(QStringLiteral("Good")), QVariant(QStringLiteral("fine")));
    EXPECT_FALSE(root.Entry(QStringLiteral("BadValue")));
    EXPECT_EQ(root.ConfigEntries().size(), 2);
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("Config File loaded without 3 element(s)")))
        << s_log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("U+D800 at position 2")));
    ASSERT_TRUE(root.SetContent(QStringLiteral("after"), QStringLiteral("SetAfter")));

    // Loaded in place below the root: the same.
    {
        const QString file = QDir(test::testHome()).filePath(QStringLiteral("utf16.xml"));
        write(file,
            utf16(QStringLiteral("<ConfigEntry Name=\"Loaded\" ContentType=\"Collection\">") + good + badChildren
                + QStringLiteral("</ConfigEntry>")));
        s_log->takeLines();
        const ConfigEntryRef loaded = root.Entry(QStringLiteral("Files.Loaded"), true);
        EXPECT_TRUE(loaded.LoadFromFile(file));
        EXPECT_EQ(root.GetContent(QStringLiteral("Files.Loaded.Good")), QVariant(QStringLiteral("fine")));
        EXPECT_EQ(loaded.ConfigEntries().size(), 1);
        EXPECT_TRUE(
            s_log->hasLineContaining(QStringLiteral("ConfigEntry.Load: Not stored: the text holds the character "
                                                    "U+D800 at position 2, which the configuration file cannot hold")))
            << s_log->lines().join(u'\n').toStdString();
        EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("ConfigEntry.Load: Failed to load: ")));
        EXPECT_TRUE(root.SaveToFile());

        // Whole: refused, the entry as it was.
        const ConfigEntryRef whole
            = root.Entry(QStringLiteral("Files.Whole"), true, QStringLiteral("String"), QStringLiteral("as it was"));
        EXPECT_FALSE(whole.LoadWholeFromFileForWork(file));
        EXPECT_EQ(whole.GetContent(), QVariant(QStringLiteral("as it was")));
        EXPECT_EQ(whole.Name(), QStringLiteral("Whole"));

        // A top element whose own name cannot be held loads nothing more.
        write(file,
            utf16(QStringLiteral("<ConfigEntry Name=\"Top%1\" ContentType=\"Collection\">").arg(lone) + good
                + QStringLiteral("</ConfigEntry>")));
        const ConfigEntryRef top = root.Entry(QStringLiteral("Files.Top"), true);
        EXPECT_FALSE(top.LoadFromFile(file));
        EXPECT_EQ(top.Name(), QStringLiteral("Top"));
        EXPECT_TRUE(root.SaveToFile());
    }

    root = ConfigEntryRef();
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">after<")));
}

TEST_F(ConfigBusTest, AProgramSeedsItsMissingSectionFromItsBootFile)
{
    QDir(dataFolder()).removeRecursively();
    const QString folder = QDir(test::testHome()).filePath(QStringLiteral("program"));
    QDir().mkpath(folder);
    QFile boot(QDir(folder).filePath(QStringLiteral("TestBootConfig.xml")));
    ASSERT_TRUE(boot.open(QIODevice::WriteOnly));
    boot.write("<ConfigEntry Name=\"Test\" ContentType=\"Collection\">"
               "<ConfigEntry Name=\"Greeting\" ContentType=\"String\">hello</ConfigEntry></ConfigEntry>");
    boot.close();
    attach();
    using Seed = ConfigClient::SeedResult;
    EXPECT_EQ(
        ConfigClient::seedSection(QStringLiteral("Test"), QStringLiteral("TestBootConfig.xml"), folder), Seed::Seeded);
    EXPECT_EQ(
        ConfigClient::root().GetContent(QStringLiteral("Componants.Test.Greeting")), QVariant(QStringLiteral("hello")));
    EXPECT_TRUE(readConfig().contains(QStringLiteral("Greeting")));
    EXPECT_EQ(ConfigClient::seedSection(QStringLiteral("Test"), QStringLiteral("Missing.xml"), folder), Seed::Present);
    EXPECT_EQ(
        ConfigClient::seedSection(QStringLiteral("Other"), QStringLiteral("Missing.xml"), folder), Seed::NotOpened);
    // The boot file's section is named "Test": it cannot be attached a second time.
    EXPECT_EQ(ConfigClient::seedSection(QStringLiteral("Other"), QStringLiteral("TestBootConfig.xml"), folder),
        Seed::NotAttached);
}

} // namespace
