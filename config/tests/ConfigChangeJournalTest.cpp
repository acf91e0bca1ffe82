// The server's change journal on a tree in this process: every kind of change of the shared tree
// raises the change number and reports the entries it touched; changes to a tree of its own do
// not, until it is attached; a number too old gets the whole tree.
#include "config/ConfigChangeJournal.h"

#include "config/ConfigEntry.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/PinnedLocale.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using EntryPtr = std::shared_ptr<ConfigEntry>;

// Holds the journal to what a small tree was made to do. The fixture gives each test a fresh root
// and registers it with the journal, which is one instance for the whole process. A test reads the
// number first, changes the tree, then passes that number to changedSince, which turns the
// journal's answer into entry names; a number read after the change would miss it. The last test
// uses no tree or journal: it sends entry states through the page format and back, then damages a
// page to see it refused.
class ConfigChangeJournalTest : public ::testing::Test
{
protected:
    ConfigChangeJournalTest()
        : root(ConfigEntry::make())
    {
        root->SetName(QStringLiteral("Root"), false);
        journal().setRoot(root);
    }
    // The destructor's body runs before the members are destroyed, so the journal lets go of the
    // root while the tree still exists, and the next test does not find this tree registered.
    ~ConfigChangeJournalTest() override { journal().setRoot(nullptr); }

    static ConfigChangeJournal& journal() { return ConfigChangeJournal::instance(); }

    // Setting the content by reference also creates the entries missing on the way: "N.A.B" makes
    // N, A and B below the root, and the last of them is returned.
    EntryPtr make(const QString& reference, const QVariant& value)
    {
        root->SetContent(value, reference);
        return root->findEntry(reference);
    }

    // The names of the entries reported since a number, in order, and whether it was the whole tree.
    QStringList changedSince(quint64 since, bool* whole = nullptr)
    {
        // Of the answer, position 1 tells whether the whole tree was sent and position 2 holds the
        // page of states.
        const QVariantList answer = journal().changesSince(since);
        if (whole)
            *whole = answer.value(1).toBool();
        QStringList names;
        // A page that cannot be read counts as no names, so it shows up as a missing entry in the
        // caller's checks.
        for (const ConfigEntryState& state : ConfigStatePage::read(answer.value(2)).value_or(QList<ConfigEntryState> {})) {
            // Entries are told apart by name alone, so two of the same name appear once, at the
            // place of the first.
            if (!names.contains(state.name))
                names << state.name;
        }
        return names;
    }

    // Members are built in this order and destroyed in reverse, so the locale and the error log
    // are in place for the tree's whole life.
    test::PinnedLocale locale { "en_GB" };
    test::ScopedErrorLog errorLog;
    EntryPtr root;
};

TEST_F(ConfigChangeJournalTest, EveryKindOfChangeRaisesTheNumberAndNamesItsEntries)
{
    const QString file = QDir::temp().filePath(QStringLiteral("ConfigChangeJournalTest.xml"));
    {
        // The inner block ends the QFile, which flushes and closes it before a case loads the
        // file.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<ConfigEntry Name=\"L\" ContentType=\"Collection\">"
                  "<ConfigEntry Name=\"Y\" ContentType=\"Integer\">3</ConfigEntry></ConfigEntry>");
    }
    const auto entry = [&](const char* reference) { return root->findEntry(QString::fromLatin1(reference)); };
    make(QStringLiteral("S.Text"), QStringLiteral("12"));
    make(QStringLiteral("S.Number"), QVariant::fromValue(qint16(1)));
    make(QStringLiteral("S.Other"), QStringLiteral("o"));
    make(QStringLiteral("T.Gone"), QStringLiteral("g"));
    make(QStringLiteral("L.Old"), QStringLiteral("o"));
    // Held, as a client holds an entry: a torn-down entry that nobody holds ends unreported.
    const EntryPtr gone = entry("T.Gone");
    // The cases run in order on one tree, so each starts from what the earlier ones left: S.Text
    // is no longer found under that name after the "name" case, and Remove takes T after Delete
    // was called on it. The references are looked up when a case runs, not when the table is
    // built.
    const struct
    {
        const char* name;
        std::function<void()> change;
        QStringList reported; // entries that must be among those reported
    } cases[] = {
        { "content", [&] { entry("S.Other")->SetContent(QStringLiteral("p")); }, { "Other" } },
        { "content type", [&] { entry("S.Text")->put_ContentType(QStringLiteral("Integer")); }, { "Text" } },
        { "text converted on store", [&] { entry("S.Number")->SetContent(QStringLiteral("4")); }, { "Number" } },
        { "Index", [&] { entry("S.Other")->put_Index(7); }, { "Other" } },
        { "renumbering", [&] { entry("S")->NewEntry(true, 1); }, { "S", "New Entry", "Number", "Other" } },
        { "name", [&] { entry("S.Text")->SetName(QStringLiteral("Renamed"), false); }, { "S", "Renamed" } },
        { "Delete", [&] { entry("T")->Delete(); }, { "T", "Gone" } },
        { "Remove", [&] { root->Remove(QStringLiteral("T")); }, { "Root" } },
        { "loading from a file", [&] { entry("L")->LoadFromFile(file); }, { "L", "Y" } },
        { "a new entry by reference", [&] { make(QStringLiteral("N.A.B"), QStringLiteral("b")); },
            { "Root", "N", "A", "B" } },
    };
    for (const auto& c : cases) {
        // Read anew for each case, so that the changes of earlier cases stay out of the answer.
        const quint64 before = journal().number();
        c.change();
        EXPECT_GT(journal().number(), before) << c.name;
        bool whole = true;
        const QStringList reported = changedSince(before, &whole);
        // A whole tree would contain nearly any expected name and make the check below pass
        // without proof.
        EXPECT_FALSE(whole) << c.name;
        for (const QString& name : c.reported)
            EXPECT_TRUE(reported.contains(name))
                << c.name << ": " << name.toStdString() << " not in " << reported.join(u',').toStdString();
    }
    QFile::remove(file);
}

TEST_F(ConfigChangeJournalTest, ATreeOfItsOwnIsReportedWhenItIsAttached)
{
    const auto apart = ConfigEntry::make();
    apart->SetName(QStringLiteral("Apart"), false);
    const quint64 before = journal().number();
    apart->SetContent(QStringLiteral("v"), QStringLiteral("Inner.Leaf"));
    EXPECT_EQ(journal().number(), before);

    // Storing an entry's handle as content attaches its tree. Inner and Leaf were made without
    // raising the number, yet they must be reported now, since readers of the shared tree have not
    // heard of them.
    ASSERT_TRUE(root->SetContent(toVariant(apart->handle()), QStringLiteral("Section")));
    QStringList reported = changedSince(before);
    // Only the set of names is checked here, not their order; unlike the table above, no extra
    // name is allowed.
    reported.sort();
    EXPECT_EQ(reported, QStringList({ "Apart", "Inner", "Leaf", "Root", "Section" }));
    EXPECT_TRUE(ConfigChangeJournal::isShared(*apart->findEntry(QStringLiteral("Inner.Leaf"))));
}

TEST_F(ConfigChangeJournalTest, AnOldNumberGetsTheWholeTreeAndIdsNameTheEntries)
{
    const auto leaf = make(QStringLiteral("A.Leaf"), QStringLiteral("v"));
    const quint64 start = journal().number();
    // Runs maxRecords + 1 times, one change more than the limit. The index alternates between 10
    // and 11, so each round differs from the one before and is a real change.
    for (size_t i = 0; i <= ConfigChangeJournal::maxRecords; ++i)
        leaf->put_Index(qint16(i % 2 + 10));
    bool whole = false;
    EXPECT_EQ(changedSince(start, &whole), QStringList({ "Root", "A", "Leaf" }));
    EXPECT_TRUE(whole);
    // The current number gets nothing.
    EXPECT_TRUE(changedSince(journal().number(), &whole).isEmpty());
    // The flag was still true from the earlier call, so false shows that this answer set it.
    EXPECT_FALSE(whole);

    const quint64 id = journal().idOf(leaf);
    EXPECT_EQ(journal().idOf(leaf), id);
    EXPECT_EQ(journal().entryById(id), leaf);
    EXPECT_NE(journal().idOf(root), id);
}

} // namespace

// The page of entry states the mirrors read: any text and number comes back as it was sent, and a
// damaged page is refused instead of being read as other entries.
TEST(ConfigStatePageTest, StatesComeBackAsSentAndADamagedPageIsRefused)
{
    // The texts contain the page's own marks: "12;3:" looks like a number followed by a length, so
    // a reader that split at the marks would go wrong. The id 1 << 52 does not fit in 32 bits.
    QList<ConfigEntryState> sent {
        { 1, QStringLiteral("Root"), QStringLiteral("Collection"), QVariant(), 0, 0, false, true, { 2, 3 },
            { QStringLiteral("12;3:"), QString() } },
        { 2, QStringLiteral("12;3:"), QStringLiteral("String"), QStringLiteral("a;b:c\n"), -5, 1, true, false, {}, {} },
        { 3, QString(), QStringLiteral("Integer"), QVariant::fromValue(qint16(7)), 32767, 1, false, true, {}, {}, true },
        { 5, QStringLiteral("Both"), QStringLiteral("String"), QStringLiteral("x"), 2, 1, true, false, {}, {}, true },
        { quint64(1) << 52, QStringLiteral("\u00e9\U0001F600"), QStringLiteral("Empty"), QVariant(), 1, 3, false,
            false, {}, {} },
    };
    // Every kind a content may have, those the text keeps and those sent as values beside it.
    const QVariant contents[] = { QVariant(true), QVariant(false), QVariant::fromValue(quint8(255)),
        QVariant::fromValue(qint16(-32768)), QVariant::fromValue(qint32(-2147483647 - 1)), QVariant(QString()),
        QVariant(0.1), QVariant::fromValue(nullptr), QVariant::fromValue(AutomationDate { 46000.5 }),
        QVariant::fromValue(Currency { -12345 }) };
    // The ids go on from the five states above, starting at 6.
    for (const QVariant& content : contents)
        sent.append({ quint64(sent.size() + 1), QStringLiteral("V"), QStringLiteral("Variant"), content, 1, 1, false,
            false, {}, {} });
    ConfigStatePage page;
    for (const ConfigEntryState& state : sent)
        page.append(state);
    const auto read = ConfigStatePage::read(page.toValue());
    ASSERT_TRUE(read);
    // Must hold before the loop, which reads both lists at the same positions.
    ASSERT_EQ(read->size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const ConfigEntryState& a = sent.at(i);
        const ConfigEntryState& b = read->at(i);
        // Compared apart from the values, because QVariant can find numbers of different types
        // equal: a qint16 7 that came back as an int 7 would pass the comparison below.
        EXPECT_EQ(a.content.metaType(), b.content.metaType()) << "entry " << i;
        // A field added to ConfigEntryState is checked only once it is named in both lists.
        EXPECT_EQ(std::tie(a.id, a.name, a.contentType, a.content, a.index, a.parentId, a.echo, a.hasList, a.childIds,
                      a.keys, a.readOnly),
            std::tie(b.id, b.name, b.contentType, b.content, b.index, b.parentId, b.echo, b.hasList, b.childIds,
                b.keys, b.readOnly))
            << "entry " << i;
    }

    const QVariantList good = page.toValue().toList();
    const QString text = good.at(0).toString();
    const QVariantList values = good.at(1).toList();
    // With no separate values, dropping the first one below would change nothing, and that case
    // would test an undamaged page.
    ASSERT_FALSE(values.isEmpty());
    // The first three cases alter the good page in one respect each, so nothing else can cause the
    // refusal. The others are written by hand: in "1;99:Root" the length 99 reaches past the four
    // characters that follow.
    const struct
    {
        const char* damage;
        QVariant page;
    } damaged[] = {
        { "text cut short", QVariantList { text.chopped(3), values } },
        { "a content missing", QVariantList { text, values.mid(1) } },
        { "a content too many", QVariantList { text, values + QVariantList { 1 } } },
        { "a text longer than the page", QVariantList { QStringLiteral("1;99:Root"), QVariantList { 1 } } },
        { "a child count beyond the page", QVariantList { QStringLiteral("1;0:0:0;0;0;1;999999999;"), QVariantList { 1 } } },
        { "no number", QVariantList { QStringLiteral("x;"), QVariantList { 1 } } },
        { "a content of no kind", QVariantList { QStringLiteral("1;0:0:0;0;0;0;q0;"), QVariantList {} } },
        { "no page", QVariant(QStringLiteral("1;")) },
    };
    for (const auto& [damage, value] : damaged)
        EXPECT_FALSE(ConfigStatePage::read(value)) << damage;
}
