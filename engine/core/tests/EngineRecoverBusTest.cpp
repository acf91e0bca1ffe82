// Recover across the real processes on the private bus, with every process's call bound shortened
// (QV_CALL_BOUND_MS, see CMakeLists.txt) below the time the configuration server takes to load a
// large backup. Recover is all or nothing: the backup live, both paths set and the history loaded
// again from it; or the live configuration, the paths and the history as they were.
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/StowletRef.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

using namespace qv;

namespace {

constexpr int fillerEntries = 50000;

class EngineRecoverBusTest : public test::EngineBusFixture
{
protected:
    static QString folder() { return QDir(test::testHome()).filePath(QStringLiteral("recover")); }

    static void write(const QString& name, const QByteArray& text)
    {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

    // The live configuration as saved, with a collection of many entries added at its top and
    // extra elements after it.
    static QByteArray enlarged(const QByteArray& saved, const QByteArray& name, const QByteArray& after = {})
    {
        QByteArray filler = "<ConfigEntry Name=\"" + name + "\" ContentType=\"Collection\">";
        for (int i = 0; i < fillerEntries; ++i)
            filler += QStringLiteral("<ConfigEntry Name=\"E%1\" ContentType=\"Integer\">%2</ConfigEntry>")
                          .arg(i)
                          .arg(i % 30000)
                          .toUtf8();
        filler += "</ConfigEntry>" + after;
        QByteArray text = saved;
        const qsizetype end = text.lastIndexOf("</ConfigEntry>");
        return end < 0 ? QByteArray() : text.insert(end, filler);
    }

    // The saved configuration with its History collection renamed and a text entry in its place.
    static QByteArray withoutHistoryCollection(QByteArray saved)
    {
        return saved.replace("<ConfigEntry Name=\"History\" ContentType=\"Collection\">",
            "<ConfigEntry Name=\"History\" ContentType=\"String\">none</ConfigEntry>"
            "<ConfigEntry Name=\"Unused\" ContentType=\"Collection\">");
    }

    // The text as a UTF-16 file, each "LONE" in it a high surrogate without its partner, which the
    // file can hold and its reader decodes as it is.
    static QByteArray utf16WithLoneSurrogates(const QByteArray& text)
    {
        const QString decoded = QChar(0xFEFF) + QString::fromUtf8(text).replace(QLatin1String("LONE"), QChar(0xD800));
        return QByteArray(reinterpret_cast<const char*>(decoded.utf16()), decoded.size() * 2);
    }

    // The saved configuration with one element of the history's paths replaced.
    static QByteArray withPath(QByteArray saved, const QByteArray& element, const QByteArray& replacement)
    {
        return saved.contains(element) ? saved.replace(element, replacement) : QByteArray();
    }
};

TEST_F(EngineRecoverBusTest, ALargeBackupLoadsWholeAndAFailingOneChangesNothing)
{
    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    ASSERT_TRUE(ConfigClient::attach());
    const auto detach = qScopeGuard([] { ConfigClient::detach(); });
    const StowletRef engine = EngineClient::stowlet();
    engine.Begin();
    engine.SetConfigured(true);
    ASSERT_TRUE(QDir().mkpath(folder()));

    // The backup holds one agent; the live configuration gets a second one after it was saved.
    const HistoryRef live = engine.History();
    ASSERT_FALSE(live.CreateAgent(QString()).isNull());
    live.SetBackupPath(QStringLiteral("/old-backups"));
    live.SetStorePath(QStringLiteral("/old-stores"));
    const QString saved = QDir(folder()).filePath(QStringLiteral("saved.xml"));
    ASSERT_TRUE(ConfigClient::root().SaveToFile(saved));
    ASSERT_FALSE(live.CreateAgent(QString()).isNull());
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QByteArray savedText = savedFile.readAll();
    const QByteArray large = enlarged(savedText, "Filler");
    ASSERT_FALSE(large.isEmpty());

    write(QStringLiteral("large-Config.xml"), large);
    EXPECT_TRUE(engine.Recover(folder(), QStringLiteral("/new-stores"), QStringLiteral("large-Config.xml")));
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Filler.E%1").arg(fillerEntries - 1)),
        QVariant::fromValue(qint16((fillerEntries - 1) % 30000)));
    const HistoryRef recovered = engine.History();
    EXPECT_FALSE(recovered.isSameObject(live));
    EXPECT_EQ(recovered.Agents().Count(), 1);
    EXPECT_EQ(recovered.BackupPath(), folder());
    EXPECT_EQ(recovered.StorePath(), QStringLiteral("/new-stores"));

    // The live configuration holds what a save and a load would change: a bare line feed, an
    // entry whose place a client set, and an entry this client holds.
    const ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QStringLiteral("one\ntwo"), QStringLiteral("Notes.Text")));
    const ConfigEntryRef placed = root.Entry(QStringLiteral("Notes.Placed"), true);
    placed.handle().let(QStringLiteral("Index"), QVariant::fromValue(qint16(7)));
    const ConfigEntryRef held = root.Entry(QStringLiteral("Notes.Held"), true, QStringLiteral("String"), QStringLiteral("held"));
    ASSERT_EQ(placed.Index(), 7);

    // A backup that does not load whole changes nothing: one that does not parse, and three that
    // fail only once the server has loaded the large collection into the tree (a duplicate name
    // at the top, a value that does not convert, a text no file can hold when written again). Nor
    // does one whose paths it does not take: its History is no collection, or a path is
    // read-only, a collection, or typed Boolean.
    const QByteArray other = enlarged(savedText, "Other");
    const QByteArray backupPath = "<ConfigEntry Name=\"BackupPath\" ContentType=\"String\">/old-backups</ConfigEntry>";
    const QByteArray storePath = "<ConfigEntry Name=\"StorePath\" ContentType=\"String\">/old-stores</ConfigEntry>";
    const struct
    {
        const char* name;
        QByteArray text;
    } failing[] = {
        { "corrupt-Config.xml", other.left(other.size() / 2) },
        { "duplicate-Config.xml",
            enlarged(savedText, "Other", "<ConfigEntry Name=\"other\" ContentType=\"Collection\"/>") },
        { "unconverted-Config.xml",
            enlarged(savedText, "Other", "<ConfigEntry Name=\"Count\" ContentType=\"Integer\">many</ConfigEntry>") },
        { "unwritable-Config.xml", enlarged(withoutHistoryCollection(savedText), "Other") },
        { "read-only-path-Config.xml",
            enlarged(withPath(savedText, backupPath,
                         "<ConfigEntry Name=\"BackupPath\" ContentType=\"String\" ReadOnly=\"True\">/b</ConfigEntry>"),
                "Other") },
        { "collection-path-Config.xml",
            enlarged(withPath(savedText, storePath, "<ConfigEntry Name=\"StorePath\" ContentType=\"Collection\"/>"),
                "Other") },
        { "utf16-lone-surrogate-Config.xml",
            utf16WithLoneSurrogates(enlarged(
                savedText, "Other", "<ConfigEntry Name=\"Text\" ContentType=\"String\">aLONEb</ConfigEntry>")) },
        { "boolean-path-Config.xml",
            enlarged(withPath(savedText, backupPath,
                         "<ConfigEntry Name=\"BackupPath\" ContentType=\"Boolean\">False</ConfigEntry>"),
                "Other") },
    };
    for (const auto& f : failing) {
        ASSERT_FALSE(f.text.isEmpty()) << f.name;
        write(QString::fromLatin1(f.name), f.text);
        EXPECT_FALSE(engine.Recover(folder(), QStringLiteral("/other-stores"), QString::fromLatin1(f.name))) << f.name;
        EXPECT_EQ(root.GetContent(QStringLiteral("Notes.Text")), QVariant(QStringLiteral("one\ntwo"))) << f.name;
        EXPECT_EQ(root.Entry(QStringLiteral("Notes.Placed")).Index(), 7) << f.name;
        EXPECT_TRUE(root.Entry(QStringLiteral("Notes.Held")).isSameEntry(held)) << f.name;
        EXPECT_TRUE(held.SetContent(QString::fromLatin1(f.name))) << f.name;
        EXPECT_EQ(root.GetContent(QStringLiteral("Notes.Held")), QVariant(QString::fromLatin1(f.name))) << f.name;
        EXPECT_FALSE(ConfigClient::root().Entry(QStringLiteral("Other"))) << f.name;
        EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Filler.E%1").arg(fillerEntries - 1)),
            QVariant::fromValue(qint16((fillerEntries - 1) % 30000)))
            << f.name;
        EXPECT_TRUE(engine.History().isSameObject(recovered)) << f.name;
        EXPECT_EQ(engine.History().Agents().Count(), 1) << f.name;
        EXPECT_EQ(engine.History().BackupPath(), folder()) << f.name;
        EXPECT_EQ(engine.History().StorePath(), QStringLiteral("/new-stores")) << f.name;
    }

    // A backup edited by hand, with a comment and a processing instruction between its entries,
    // loads as the configuration file would.
    write(QStringLiteral("commented-Config.xml"),
        enlarged(savedText, "Commented", "<!-- edited by hand --><?note kept?>"));
    EXPECT_TRUE(engine.Recover(folder(), QStringLiteral("/commented-stores"), QStringLiteral("commented-Config.xml")));
    EXPECT_TRUE(ConfigClient::root().Entry(QStringLiteral("Commented")));
    EXPECT_EQ(engine.History().StorePath(), QStringLiteral("/commented-stores"));
}

} // namespace
