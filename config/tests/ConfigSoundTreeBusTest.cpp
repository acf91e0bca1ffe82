// The configuration store keeps its tree one that it can load again, across real processes on the
// private bus: nothing is made, attached or loaded that its file reader would refuse, a load keeps
// the tree's names unique and its collections collections, a change through a handle to an entry a
// load replaced fails for its caller, and no file offered to a load holds the server up. Where a
// fault would show at the next start, the server is restarted and reads what it saved.
#include "config/tests/ConfigBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/EventSink.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

namespace {

using ConfigSoundTreeBusTest = test::ConfigBusFixture;

// Long enough for a slow, loaded machine; far below the minute a held-up server took.
constexpr qint64 s_promptMsecs = 5000;
// The server saves a change a second after the tree is quiet; time for a loaded machine.
constexpr int s_savedWithinMsecs = 15000;
constexpr int s_saverQuietMsecs = 2500;

QString testFile(const QString& name)
{
    return QDir(test::testHome()).filePath(name);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The names L1 to Ln joined by full stops: a reference n levels below the entry asked.
QString levels(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("L%1").arg(i);
    return names.join(QLatin1Char('.'));
}

QByteArray element(const QString& name, const QString& type, const QString& inner = QString())
{
    return QStringLiteral("<ConfigEntry Name=\"%1\" ContentType=\"%2\">%3</ConfigEntry>")
        .arg(name, type, inner)
        .toUtf8();
}

QByteArray nestedCollections(int depth)
{
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("<ConfigEntry Name=\"N%1\" ContentType=\"Collection\">").arg(i).toUtf8();
    for (int i = 0; i < depth; ++i)
        text += "</ConfigEntry>";
    return text;
}

// The root, the deepest entry a file can hold below it (level 256), and no deeper: made by Entry,
// by an attach, and by a load into a deep entry. The next start loads the tree whole.
TEST_F(ConfigSoundTreeBusTest, NothingLiesDeeperThanTheNextStartReads)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ConfigEntryRef root = ConfigClient::root();
    const int deepest = 255; // levels below the root, itself level 1
    ASSERT_TRUE(root.Entry(
        QStringLiteral("Deep.") + levels(deepest - 1), true, QStringLiteral("String"), QStringLiteral("deepest")));

    s_log->takeLines();
    EXPECT_FALSE(root.Entry(QStringLiteral("Deep.") + levels(deepest), true));
    EXPECT_FALSE(root.Entry(QStringLiteral("Other.") + levels(deepest), true));
    EXPECT_FALSE(root.Entry(QStringLiteral("Other")));
    EXPECT_FALSE(root.SetContent(QStringLiteral("x"), QStringLiteral("Deep.") + levels(deepest)));
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("the configuration holds entries at most 256 levels deep")))
        << s_log->lines().join(u'\n').toStdString();

    // A hostile depth is refused at once, not after minutes of making levels.
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(root.Entry(levels(10000), true));
    EXPECT_LT(took.elapsed(), s_promptMsecs);

    // A subtree of two levels does not go below level 255; a file of three does not load at 255.
    // (The handles go before the restart: a server ends once nobody holds its objects.)
    {
        const ConfigEntryRef level254 = root.Entry(QStringLiteral("Deep.") + levels(deepest - 3));
        ASSERT_TRUE(level254);
        const ConfigEntryRef level255 = level254.Entry(QStringLiteral("L%1").arg(deepest - 2));
        ASSERT_TRUE(level255);
        const ConfigEntryRef pair = ConfigEntryRef::create();
        pair.SetXML(QString::fromUtf8(element(QStringLiteral("Pair"), QStringLiteral("Collection"),
            QString::fromUtf8(element(QStringLiteral("Inner"), QStringLiteral("Empty"))))));
        EXPECT_FALSE(level255.Attach(pair));
        EXPECT_TRUE(level254.Attach(pair));
        writeFile(testFile(QStringLiteral("three.xml")), nestedCollections(3));
        const ConfigEntryRef loadedDeep = level254.Entry(QStringLiteral("Loaded"), true);
        EXPECT_FALSE(loadedDeep.LoadFromFile(testFile(QStringLiteral("three.xml"))));
        EXPECT_EQ(loadedDeep.ContentType(), QStringLiteral("Empty"));
        EXPECT_TRUE(root.Entry(QStringLiteral("Shallow"), true).LoadFromFile(testFile(QStringLiteral("three.xml"))));
    }

    root = ConfigEntryRef();
    restart();
    root = ConfigClient::root();
    EXPECT_EQ(root.GetContent(QStringLiteral("Deep.") + levels(deepest - 1)), QVariant(QStringLiteral("deepest")));
    EXPECT_TRUE(root.Entry(QStringLiteral("Deep.") + levels(deepest - 3) + QStringLiteral(".Pair.Inner")));
    EXPECT_TRUE(root.Entry(QStringLiteral("N0.N1.N2")));
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("reverting to Boot Config")))
        << s_log->lines().join(u'\n').toStdString();
}

// An entry's level is the level its file writes it at, and every change below an entry of the tree
// reaches the file: a parent link changes with the child lists alone (an attach, a removal), and an
// entry sits in one list. Three routes once got round that: a deep entry given a shallow parent link
// and then levels below it, a subtree attached under a deep entry and again under a shallow one and
// then a value far below it (files nested 301 and 322 levels, which the next start refused), and an
// entry given a detached parent link, below which a change was answered but never saved.
TEST_F(ConfigSoundTreeBusTest, AnEntrysLevelAndItsChangesAreThoseOfTheFile)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ConfigEntryRef root = ConfigClient::root();
    const auto saved = [](const QString& value) {
        return QTest::qWaitFor([&] { return readConfig().contains(QLatin1Char('>') + value + QLatin1Char('<')); },
            s_savedWithinMsecs);
    };
    {
        ASSERT_TRUE(root.SetContent(QStringLiteral("before"), QStringLiteral("Held.Inner.Value")));
        ASSERT_TRUE(saved(QStringLiteral("before")));
        const ConfigEntryRef held = root.Entry(QStringLiteral("Held"));
        const ConfigEntryRef inner = root.Entry(QStringLiteral("Held.Inner"));
        const ConfigEntryRef detached = ConfigEntryRef::create();
        s_log->takeLines();
        held.handle().set(QStringLiteral("Parent"), detached.handle());
        EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("ConfigEntry.Parent: Not changed")))
            << s_log->lines().join(u'\n').toStdString();
        EXPECT_TRUE(held.Parent().isSameEntry(root));
        // Whatever the refusal noted is saved first, so that only the change below can bring a save.
        QTest::qWait(s_saverQuietMsecs);
        ASSERT_TRUE(inner.SetContent(QStringLiteral("after"), QStringLiteral("Value")));
        EXPECT_EQ(root.GetContent(QStringLiteral("Held.Inner.Value")), QVariant(QStringLiteral("after")));
        EXPECT_TRUE(saved(QStringLiteral("after"))) << "a change below the entry was not saved";
    }
    {
        // Deep.L1 is level 3, Deep.L1 to L198 level 200.
        const ConfigEntryRef level200 = root.Entry(QStringLiteral("Deep.") + levels(198), true);
        ASSERT_TRUE(level200);
        const ConfigEntryRef level199 = level200.Parent();
        s_log->takeLines();
        level200.handle().set(QStringLiteral("Parent"), root.Entry(QStringLiteral("Deep.L1")).handle());
        EXPECT_TRUE(level200.Parent().isSameEntry(level199));
        EXPECT_EQ(level200.Reference(), QStringLiteral("Root.Deep.") + levels(198));
        EXPECT_FALSE(level200.Entry(levels(101), true));
        EXPECT_TRUE(level200.Entry(levels(56), true));

        const ConfigEntryRef twice = ConfigEntryRef::create();
        ASSERT_TRUE(twice.SetName(QStringLiteral("Twice"), false));
        ASSERT_TRUE(level200.Attach(twice));
        EXPECT_FALSE(root.Entry(QStringLiteral("Shallow"), true).Attach(twice));
        EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("Can't attach Twice to Root.Shallow")))
            << s_log->lines().join(u'\n').toStdString();
        EXPECT_FALSE(root.Entry(QStringLiteral("Shallow.Twice")));
        EXPECT_FALSE(twice.SetContent(QStringLiteral("too deep"), levels(121)));
        EXPECT_TRUE(twice.SetContent(QStringLiteral("deepest"), levels(55)));
    }

    root = ConfigEntryRef();
    restart();
    root = ConfigClient::root();
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("reverting to Boot Config")))
        << s_log->lines().join(u'\n').toStdString();
    EXPECT_EQ(root.GetContent(QStringLiteral("Held.Inner.Value")), QVariant(QStringLiteral("after")));
    EXPECT_EQ(root.GetContent(QStringLiteral("Deep.") + levels(198) + QStringLiteral(".Twice.") + levels(55)),
        QVariant(QStringLiteral("deepest")));
    EXPECT_TRUE(root.Entry(QStringLiteral("Deep.") + levels(198) + QLatin1Char('.') + levels(56)));
    EXPECT_FALSE(root.Entry(QStringLiteral("Shallow.Twice")));
}

// A start-up file that does not load is not taken for an old one: the log says why it failed.
TEST_F(ConfigSoundTreeBusTest, AStartupFileThatDoesNotLoadSaysWhy)
{
    QDir(dataFolder()).removeRecursively();
    writeConfig(nestedCollections(300));
    attach();
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("nests elements more than 256 levels deep")))
        << s_log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("Config File could not be loaded - reverting to Boot Config")));
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("Old Config Version found")));
}

// A load into an entry of the tree files it under the name its file gives, as a rename does, or is
// refused when a sibling bears that name: never two entries of one name, which the next start
// would drop with their parent.
TEST_F(ConfigSoundTreeBusTest, ALoadUnderAnotherNameIsFiledUnderItOrRefused)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QStringLiteral("a"), QStringLiteral("Parent.A.Value")));
    ASSERT_TRUE(root.SetContent(QStringLiteral("b"), QStringLiteral("Parent.B.Value")));
    ConfigEntryRef a = root.Entry(QStringLiteral("Parent.A"));
    const QByteArray value = element(QStringLiteral("Value"), QStringLiteral("String"), QStringLiteral("loaded"));

    writeFile(testFile(QStringLiteral("b.xml")), element(QStringLiteral("b"), QStringLiteral("Collection"), value));
    EXPECT_FALSE(a.LoadFromFile(testFile(QStringLiteral("b.xml"))));
    EXPECT_EQ(a.Name(), QStringLiteral("A"));
    EXPECT_EQ(root.GetContent(QStringLiteral("Parent.A.Value")), QVariant(QStringLiteral("a")));

    writeFile(testFile(QStringLiteral("c.xml")), element(QStringLiteral("C"), QStringLiteral("Collection"), value));
    EXPECT_TRUE(a.LoadFromFile(testFile(QStringLiteral("c.xml"))));
    EXPECT_EQ(a.Name(), QStringLiteral("C"));
    EXPECT_FALSE(root.Entry(QStringLiteral("Parent.A")));
    EXPECT_EQ(root.GetContent(QStringLiteral("Parent.C.Value")), QVariant(QStringLiteral("loaded")));

    a = ConfigEntryRef();
    root = ConfigEntryRef();
    restart();
    root = ConfigClient::root();
    EXPECT_EQ(root.GetContent(QStringLiteral("Parent.C.Value")), QVariant(QStringLiteral("loaded")));
    EXPECT_EQ(root.GetContent(QStringLiteral("Parent.B.Value")), QVariant(QStringLiteral("b")));
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("Duplicate ConfigEntry")));
}

// A file that holds two entries of one name loses only the second at the start, not their parent.
TEST_F(ConfigSoundTreeBusTest, AStartupFileWithADuplicateLosesOnlyTheDuplicate)
{
    QDir(dataFolder()).removeRecursively();
    writeConfig(element(QStringLiteral("Root"), QStringLiteral("Collection"),
        QString::fromUtf8(element(QStringLiteral("Version"), QStringLiteral("Integer"), QStringLiteral("1"))
            + element(QStringLiteral("Parent"), QStringLiteral("Collection"),
                QString::fromUtf8(element(QStringLiteral("B"), QStringLiteral("String"), QStringLiteral("first"))
                    + element(QStringLiteral("b"), QStringLiteral("String"), QStringLiteral("second"))
                    + element(QStringLiteral("Other"), QStringLiteral("String"), QStringLiteral("kept")))))));
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    EXPECT_EQ(root.GetContent(QStringLiteral("Parent.B")), QVariant(QStringLiteral("first")));
    EXPECT_EQ(root.GetContent(QStringLiteral("Parent.Other")), QVariant(QStringLiteral("kept")));
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("Duplicate ConfigEntry: b")));
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("Config File loaded without 1 element(s)")));
}

// A whole load (a recovery's) into a collection takes only a collection: a file whose top entry
// holds a value would leave every setting out of reach, and the next save would write none.
TEST_F(ConfigSoundTreeBusTest, AWholeLoadIntoACollectionTakesOnlyACollection)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QStringLiteral("kept"), QStringLiteral("Mine.Setting")));
    for (const char* type : { "String", "Empty", "Integer" }) {
        SCOPED_TRACE(type);
        const QString path = testFile(QStringLiteral("%1.xml").arg(QString::fromLatin1(type)));
        writeFile(path,
            element(QStringLiteral("Root"), QString::fromLatin1(type),
                QString::fromLatin1(type) == QLatin1String("Empty") ? QString() : QStringLiteral("1")));
        EXPECT_FALSE(root.LoadWholeFromFileForWork(path));
        EXPECT_FALSE(root.LoadFromFile(path));
        EXPECT_EQ(root.ContentType(), QStringLiteral("Collection"));
        EXPECT_EQ(root.GetContent(QStringLiteral("Mine.Setting")), QVariant(QStringLiteral("kept")));
    }
    root = ConfigEntryRef();
    restart();
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Mine.Setting")), QVariant(QStringLiteral("kept")));
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("reverting to Boot Config")));
}

// A handle to an entry that a whole load (a recovery) or a Remove took out of the tree is told so
// when it changes the entry: the change would reach no tree.
TEST_F(ConfigSoundTreeBusTest, AChangeThroughAHandleToAReplacedEntryFailsForItsCaller)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QVariant::fromValue(qint16(1)), QStringLiteral("Version")));
    ASSERT_TRUE(root.SetContent(QStringLiteral("before"), QStringLiteral("Held.Value")));
    ASSERT_TRUE(root.SetContent(QStringLiteral("gone"), QStringLiteral("Removed.Value")));
    const QString backup = testFile(QStringLiteral("backup.xml"));
    ASSERT_TRUE(root.SaveToFile(backup));
    const ConfigEntryRef held = root.Entry(QStringLiteral("Held.Value"));
    const ConfigEntryRef removed = root.Entry(QStringLiteral("Removed.Value"));
    held.handle(); // the entry's object, as the viewer holds the entry it shows
    removed.handle();

    ASSERT_TRUE(root.LoadWholeFromFileForWork(backup));
    root.Remove(QStringLiteral("Removed"));
    s_log->takeLines();
    EXPECT_FALSE(held.SetContent(QStringLiteral("after")));
    EXPECT_FALSE(removed.SetContent(QStringLiteral("after")));
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("was removed from the configuration")))
        << s_log->lines().join(u'\n').toStdString();
    EXPECT_EQ(root.GetContent(QStringLiteral("Held.Value")), QVariant(QStringLiteral("before")));
    // The entry the tree holds now takes the change.
    EXPECT_TRUE(root.Entry(QStringLiteral("Held.Value")).SetContent(QStringLiteral("after")));
    EXPECT_EQ(root.GetContent(QStringLiteral("Held.Value")), QVariant(QStringLiteral("after")));
}

// A reference that names an empty level makes nothing, so that listeners hear of nothing.
TEST_F(ConfigSoundTreeBusTest, AReferenceWithAnEmptyNameMakesNothing)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    QStringList events;
    EventConnection connection(root.handle(), [&](const QString& event, QVariantList&) { events << event; });
    for (const char* reference : { "Probe.Ev..y", ".x", "Probe.", "Probe..", "Probe.A." }) {
        SCOPED_TRACE(reference);
        events.clear();
        s_log->takeLines();
        const bool named = QString::fromLatin1(reference) == QLatin1String("Probe.")
            || QString::fromLatin1(reference) == QLatin1String("Probe.A.");
        EXPECT_EQ(bool(root.Entry(QString::fromLatin1(reference), true)), named);
        if (!named) {
            EXPECT_TRUE(events.isEmpty()) << events.join(u' ').toStdString();
            EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral(" Can't create Root.")))
                << s_log->lines().join(u'\n').toStdString();
        }
    }
    EXPECT_FALSE(root.Entry(QStringLiteral("Probe.Ev")));
}

// Only regular files are read: a FIFO nobody writes, offered to a load or lying where the
// configuration file lies, is refused at once.
TEST_F(ConfigSoundTreeBusTest, AFileThatIsNoRegularFileIsRefusedAtOnce)
{
    QDir(dataFolder()).removeRecursively();
    QDir().mkpath(dataFolder());
    ASSERT_EQ(::mkfifo(QFile::encodeName(configPath()).constData(), 0600), 0);
    QElapsedTimer took;
    took.start();
    attach();
    EXPECT_LT(took.elapsed(), s_promptMsecs);
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("Config File could not be read - reverting to Boot Config")))
        << s_log->lines().join(u'\n').toStdString();
    const ConfigEntryRef root = ConfigClient::root();
    EXPECT_TRUE(root.Entry(QStringLiteral("CommonFormat")));

    const QString fifo = testFile(QStringLiteral("fifo.xml"));
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    took.restart();
    EXPECT_FALSE(root.Entry(QStringLiteral("Loaded"), true).LoadFromFile(fifo));
    EXPECT_FALSE(root.LoadWholeFromFileForWork(fifo));
    EXPECT_FALSE(root.Entry(QStringLiteral("Loaded"), true).LoadFromFile(QStringLiteral("/dev/zero")));
    EXPECT_LT(took.elapsed(), s_promptMsecs);
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("it is not a regular file")));
}

// No configuration file declares a document type: one that does is refused before its entities
// are expanded (one small file could take gigabytes and minutes of the server).
TEST_F(ConfigSoundTreeBusTest, AFileWithADocumentTypeIsRefused)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    QByteArray expanding = "<!DOCTYPE ConfigEntry [<!ENTITY big \"" + QByteArray(4000, 'x')
        + "\">]>"
          "<ConfigEntry Name=\"Big\" ContentType=\"String\">";
    for (int i = 0; i < 50000; ++i)
        expanding += "&big;";
    expanding += "</ConfigEntry>";
    const struct
    {
        const char* kind;
        QByteArray bytes;
    } cases[] = {
        { "an entity used 50,000 times", expanding },
        { "two document types", "<!DOCTYPE A><!DOCTYPE B>" + element(QStringLiteral("Two"), QStringLiteral("Empty")) },
        { "a plain document type",
            "<!DOCTYPE ConfigEntry>" + element(QStringLiteral("Plain"), QStringLiteral("Empty")) },
    };
    const QString path = testFile(QStringLiteral("dtd.xml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        writeFile(path, c.bytes);
        s_log->takeLines();
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(root.Entry(QStringLiteral("Loaded"), true).LoadFromFile(path));
        EXPECT_FALSE(root.Entry(QStringLiteral("Whole"), true).LoadWholeFromFileForWork(path));
        EXPECT_LT(took.elapsed(), s_promptMsecs);
        EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("declares a document type (DTD)")))
            << s_log->lines().join(u'\n').toStdString();
        EXPECT_EQ(root.Entry(QStringLiteral("Loaded")).ContentType(), QStringLiteral("Empty"));
    }
}

// Past 32,767 siblings the 16-bit position number stays at its largest instead of turning
// negative; a UTF-16 file without a byte order mark loads in either byte order.
TEST_F(ConfigSoundTreeBusTest, PositionsPastTheLargestNumberAndUtf16WithoutAMark)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    QByteArray many = "<ConfigEntry Name=\"Many\" ContentType=\"Collection\">";
    for (int i = 1; i <= 32767; ++i)
        many += "<ConfigEntry Name=\"E" + QByteArray::number(i) + "\" ContentType=\"Empty\"/>";
    many += "</ConfigEntry>";
    writeFile(testFile(QStringLiteral("many.xml")), many);
    const ConfigEntryRef list = root.Entry(QStringLiteral("Many"), true);
    ASSERT_TRUE(list.LoadFromFile(testFile(QStringLiteral("many.xml"))));
    const ConfigEntryRef next = root.Entry(QStringLiteral("Many.Next"), true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next.Index(), 32767);
    const ConfigEntryRef generated = list.NewEntry(true);
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated.Index(), 32767);

    const QString text
        = QString::fromUtf8(element(QStringLiteral("Wide"), QStringLiteral("String"), QStringLiteral("wide")));
    for (const QStringConverter::Encoding encoding : { QStringConverter::Utf16LE, QStringConverter::Utf16BE }) {
        const QString path = testFile(QStringLiteral("utf16-%1.xml").arg(int(encoding)));
        QStringEncoder encoder(encoding, QStringConverter::Flag::Default); // no byte order mark
        writeFile(path, encoder.encode(text));
        // Each below a parent of its own: the load names the entry after the file's top, "Wide".
        const ConfigEntryRef loaded = root.Entry(QStringLiteral("Utf16E%1.Slot").arg(int(encoding)), true);
        EXPECT_TRUE(loaded.LoadFromFile(path)) << int(encoding);
        EXPECT_EQ(loaded.GetContent(), QVariant(QStringLiteral("wide"))) << int(encoding);
    }
}

} // namespace
