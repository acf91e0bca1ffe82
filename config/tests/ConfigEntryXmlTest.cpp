// The XML form of the configuration tree: Save, Load, the files and the XML text, and the fixed
// form of values in files whatever the regional settings.
#include "config/ConfigEntry.h"
#include "config/ConfigEntryXml.h"
#include "config/ConfigXmlNodes.h"

#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"
#include "tests/support/UsualUmask.h"
#include "platform/runtime/VariantConversion.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using EntryPtr = std::shared_ptr<ConfigEntry>;

// Builds the text of one entry. Nothing is escaped, so content may carry child elements, comments
// or stray text as markup, and the caller must pass names and values that already are valid XML.
// Example: element("A", "Integer", "1") gives <ConfigEntry Name="A"
// ContentType="Integer">1</ConfigEntry>. It writes no namespace, so the tests that load this text
// also show that entries load without one.
QString element(
    const QString& name, const QString& type, const QString& content = QString(), const QString& extra = QString())
{
    // One arg call with all four strings replaces the markers in a single pass. Chained calls
    // would look for markers again in text already put in, so a percent sign and digit inside a
    // value could be replaced.
    return QStringLiteral("<ConfigEntry Name=\"%1\" ContentType=\"%2\"%3>%4</ConfigEntry>")
        .arg(name, type, extra.isEmpty() ? QString() : QLatin1Char(' ') + extra, content);
}

// Takes the children as text already joined, so siblings are made by adding several element
// results together, and an empty text gives a collection with no entries.
QString collection(const QString& name, const QString& children)
{
    return element(name, QStringLiteral("Collection"), children);
}

// GoogleTest makes a new fixture for each test, so every test starts with its own error log and
// makes its own trees. Trees are compared after going through XML text or a file under the test
// home.
class ConfigEntryXmlTest : public ::testing::Test
{
protected:
    // Hands back the entry whether or not the text loaded, because the call reports nothing here.
    // Tests of bad input have to look at the entry, its lastLoadDropped count or the error log to
    // tell a failure.
    EntryPtr loaded(const QString& xml)
    {
        const auto entry = ConfigEntry::make();
        entry->put_XML(xml);
        return entry;
    }

    // Goes through the XML text and into a new entry, so nothing can survive except what the text
    // holds. No file is involved.
    EntryPtr roundTrip(const EntryPtr& entry) { return loaded(entry->XML()); }

    QString path(const QString& name) const { return QDir(test::testHome()).filePath(name); }

    test::ScopedErrorLog errorLog;
};

TEST_F(ConfigEntryXmlTest, WritesNameTypeAndContentInTheFixedNamespace)
{
    // The value comes first and the path second in SetContent, and entries missing on the path are
    // made on the way. The top entry is given no type here: it is written as a Collection because
    // it has children.
    const auto e = ConfigEntry::make();
    e->SetName(QStringLiteral("Root"), false);
    e->SetContent(QStringLiteral("a & b"), QStringLiteral("S"));
    e->Entry(QStringLiteral("E"), true);
    e->Entry(QStringLiteral("C"), true, QStringLiteral("Collection"));
    const QString xml = e->XML();
    EXPECT_TRUE(xml.startsWith(
        QStringLiteral("<ConfigEntry xmlns=\"urn:qv:config\" Name=\"Root\" ContentType=\"Collection\">")))
        << xml.toStdString();
    // The text form starts straight at the element, without an XML declaration.
    EXPECT_FALSE(xml.contains(QStringLiteral("<?xml")));
    const auto back = roundTrip(e);
    EXPECT_EQ(back->GetContent(QStringLiteral("S")), QVariant(QStringLiteral("a & b")));
    EXPECT_EQ(back->findEntry(QStringLiteral("E"))->ContentType(), QStringLiteral("Empty"));
    // An Empty entry holds an invalid variant, which is different from an entry holding an empty
    // string.
    EXPECT_FALSE(back->findEntry(QStringLiteral("E"))->GetContent().isValid());
    EXPECT_EQ(back->findEntry(QStringLiteral("C"))->ContentType(), QStringLiteral("Collection"));
    // An empty collection still has a child list, with count 0. An entry that is no collection has
    // no list at all, as ContentTypesAreMatchedExactly shows.
    EXPECT_EQ(back->findEntry(QStringLiteral("C"))->children()->count(), 0);
}

// A prompt save writes from a snapshot of the entries on another thread: the file is the one a
// save writes, byte for byte, whatever the entries hold.
TEST_F(ConfigEntryXmlTest, ASnapshotWritesTheFileASaveWrites)
{
    // The tree gathers what is likely to differ between two writers: markup characters, a text of
    // blanks alone, line breaks, numbers and dates that need the fixed form, an entry without
    // content, nested empty collections, and an entry given its type after it was made.
    const auto e = ConfigEntry::make();
    e->SetName(QStringLiteral("Root"), false);
    e->SetContent(QStringLiteral("a & b <c>"), QStringLiteral("Texts.S"));
    e->SetContent(QStringLiteral("   "), QStringLiteral("Texts.Blanks"));
    e->SetContent(QStringLiteral("line\r\nbreak"), QStringLiteral("Texts.Lines"));
    e->SetContent(QVariant::fromValue(qint16(-5)), QStringLiteral("Numbers.I"));
    e->SetContent(1.25, QStringLiteral("Numbers.D"));
    // Currency counts ten-thousandths, so 12345678 stands for 1234.5678.
    e->SetContent(QVariant::fromValue(Currency { 12345678 }), QStringLiteral("Numbers.C"));
    e->SetContent(true, QStringLiteral("B"));
    e->SetContent(QVariant::fromValue(*AutomationDateTime::make(2004, 3, 5, 14, 3, 9)), QStringLiteral("When"));
    e->Entry(QStringLiteral("E"), true);
    e->Entry(QStringLiteral("C.Deeper.Deepest"), true, QStringLiteral("Collection"));
    e->findEntry(QStringLiteral("Odd"), true)->put_ContentType(QStringLiteral("Integer"));
    const std::optional<QByteArray> saved = ConfigEntryXml::fileBytes(*e, QStringLiteral("saved.xml"));
    ASSERT_TRUE(saved);
    QString failure;
    // Both steps run one after the other on the test's own thread, so this checks the bytes and
    // not the hand-over between threads. The assertion that follows guards the dereference in the
    // comparison.
    const std::optional<QByteArray> written = ConfigEntryXml::snapshotBytes(ConfigEntryXml::snapshot(*e), &failure);
    ASSERT_TRUE(written) << failure.toStdString();
    EXPECT_EQ(*written, *saved);
    // A lone entry, and a subtree's own top.
    for (const auto& top : { ConfigEntry::make(), e->findEntry(QStringLiteral("Texts")) }) {
        const std::optional<QByteArray> snapshotted
            = ConfigEntryXml::snapshotBytes(ConfigEntryXml::snapshot(*top), &failure);
        ASSERT_TRUE(snapshotted);
        EXPECT_EQ(*snapshotted, *ConfigEntryXml::fileBytes(*top, QStringLiteral("saved.xml")));
    }
}

// One row of the value table. The type goes into the ContentType attribute as it stands, so it can
// also be one the configuration does not know.
struct ValueCase
{
    const char* type;
    const char* text; // the element's text
    const char* expected; // the value's general text form after loading (en_GB), or "!" when the entry fails
};

class ConfigEntryValueTest : public ConfigEntryXmlTest, public ::testing::WithParamInterface<ValueCase>
{
};

// Loads one value inside a collection, since a value that fails to convert then costs its own
// entry while the parent still loads, and the parent can be asked how many entries were dropped.
TEST_P(ConfigEntryValueTest, ReadsValueTextIntoItsType)
{
    // The expected texts are in regional form, so the locale must be fixed before anything is
    // converted: the file's "05 Mar 2004 14:03:09" is expected as "05/03/2004 14:03:09".
    test::PinnedLocale locale("en_GB");
    const ValueCase c = GetParam();
    const auto top = loaded(collection(
        QStringLiteral("T"), element(QStringLiteral("V"), QString::fromLatin1(c.type), QString::fromUtf8(c.text))));
    const auto v = top->findEntry(QStringLiteral("V"));
    // The QByteArray makes this compare characters. Two plain char pointers would be compared by
    // address.
    if (QByteArray(c.expected) == "!") {
        EXPECT_FALSE(v) << c.type << " " << c.text;
        EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Load: Failed to load: ")));
        // The failed entry is counted on the entry the load was called on, and the load goes on
        // without it.
        EXPECT_EQ(top->lastLoadDropped(), 1);
        return;
    }
    ASSERT_TRUE(v) << c.type << " " << c.text;
    EXPECT_EQ(VariantConversion::toText(v->GetContent()).value, QString::fromUtf8(c.expected))
        << c.type << " " << c.text;
    EXPECT_EQ(top->lastLoadDropped(), 0);
    // And it is written back as it was read.
    EXPECT_EQ(VariantConversion::toText(roundTrip(top)->GetContent(QStringLiteral("V"))).value,
        QString::fromUtf8(c.expected));
}

// Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The whole number types are
// tried at their edges: Integer has 16 bits and takes -32768 to 32767, Long ends at 2147483647,
// Byte runs from 0 to 255, and one step beyond drops the entry instead of wrapping. The Decimal
// row is 2 to the power 96 less 1, which a double could not hold exactly. An unknown type such as
// Strange still loads as an entry, but without a value, and does not count as dropped.
INSTANTIATE_TEST_SUITE_P(Values, ConfigEntryValueTest,
    ::testing::Values(ValueCase { "Integer", "2.5", "2" }, ValueCase { "Integer", "3.5", "4" },
        ValueCase { "Integer", "40000", "!" }, ValueCase { "Boolean", "TRUE", "True" },
        ValueCase { "Boolean", "0", "False" }, ValueCase { "Boolean", "maybe", "!" },
        ValueCase { "Double", "1.25", "1.25" }, ValueCase { "Double", "abc", "!" },
        ValueCase { "Long", "-70000", "-70000" }, ValueCase { "Byte", "256", "!" },
        ValueCase { "Integer", "-32768", "-32768" }, ValueCase { "Integer", "32767", "32767" },
        ValueCase { "Integer", "32768", "!" }, ValueCase { "Integer", "-0", "0" }, ValueCase { "Integer", "007", "7" },
        ValueCase { "Integer", " 12 ", "12" }, ValueCase { "Byte", "255", "255" }, ValueCase { "Byte", "-1", "!" },
        ValueCase { "Long", "2147483647", "2147483647" }, ValueCase { "Long", "2147483648", "!" },
        ValueCase { "Single", "0.5", "0.5" }, ValueCase { "Currency", "12.3456", "12.3456" },
        ValueCase { "Decimal", "79228162514264337593543950335", "79228162514264337593543950335" },
        ValueCase { "Date", "05 Mar 2004 14:03:09", "05/03/2004 14:03:09" },
        ValueCase { "Date", "31 Feb 2004 00:00:00", "!" }, ValueCase { "Date", "", "!" },
        ValueCase { "Strange", "whatever", "" }));

// An XML parser turns each line break in a document into a single line feed, so a CR LF pair comes
// back only because it is restored. The price is that a lone CR or LF does not keep its form:
// "a\nb\rc" comes back as "a\r\nb\r\nc".
TEST_F(ConfigEntryXmlTest, StringLineBreaksComeBackAsCrLf)
{
    const auto e = ConfigEntry::make();
    e->SetContent(QStringLiteral("a\r\nb"), QStringLiteral("Crlf"));
    e->SetContent(QStringLiteral("a\nb\rc"), QStringLiteral("Lone"));
    // A text of blanks alone is easily taken for layout between elements and lost, so it has its
    // own case.
    e->SetContent(QStringLiteral("  "), QStringLiteral("Blank"));
    const auto back = roundTrip(e);
    EXPECT_EQ(back->GetContent(QStringLiteral("Crlf")), QVariant(QStringLiteral("a\r\nb")));
    EXPECT_EQ(back->GetContent(QStringLiteral("Lone")), QVariant(QStringLiteral("a\r\nb\r\nc")));
    EXPECT_EQ(back->GetContent(QStringLiteral("Blank")), QVariant(QStringLiteral("  ")));
}

// The flag counts only when spelled "True": R becomes read-only, while W with "true" does not.
TEST_F(ConfigEntryXmlTest, FlagsAreReadButNeverWritten)
{
    const auto e = loaded(collection(QStringLiteral("T"),
        element(QStringLiteral("R"), QStringLiteral("String"), QStringLiteral("x"),
            QStringLiteral("ReadOnly=\"True\" Echo=\"True\" Created=\"01 Jan 2001 00:00:00\""))
            + element(QStringLiteral("W"), QStringLiteral("String"), QStringLiteral("y"),
                QStringLiteral("ReadOnly=\"true\""))));
    const auto r = e->findEntry(QStringLiteral("R"));
    EXPECT_TRUE(r->isReadOnly());
    EXPECT_TRUE(r->isEcho());
    EXPECT_EQ(r->created(), *AutomationDateTime::make(2001, 1, 1));
    EXPECT_FALSE(e->findEntry(QStringLiteral("W"))->isReadOnly());
    // The search covers the whole text, names and values included, so the entries in this test
    // must not use these words themselves.
    const QString xml = e->XML();
    for (const char* attribute : { "ReadOnly", "Echo", "Created", "LastModified" })
        EXPECT_FALSE(xml.contains(QString::fromLatin1(attribute))) << attribute;
}

// "collection" in lower case is not the type Collection. The entry keeps the type as written, but
// it has no child list and no value, the A inside it is not loaded, and asking for A with creation
// turned on gives nothing either.
TEST_F(ConfigEntryXmlTest, ContentTypesAreMatchedExactly)
{
    const auto e = loaded(element(QStringLiteral("T"), QStringLiteral("collection"),
        element(QStringLiteral("A"), QStringLiteral("String"), QStringLiteral("x"))));
    EXPECT_EQ(e->ContentType(), QStringLiteral("collection"));
    EXPECT_FALSE(e->children());
    EXPECT_FALSE(e->GetContent().isValid());
    EXPECT_FALSE(toHandle(e->Entry(QStringLiteral("A"), true)));
}

// The name of a child element is not looked at, just its attributes and text. The top element is
// treated differently: FilesRoundTripAndUnreadableFilesFail has one called Other refused.
TEST_F(ConfigEntryXmlTest, ChildElementsOfAnyNameLoad)
{
    const auto e = loaded(QStringLiteral("<ConfigEntry Name=\"T\" ContentType=\"Collection\"><Other Name=\"A\" "
                                         "ContentType=\"Integer\">4</Other></ConfigEntry>"));
    EXPECT_EQ(e->GetContent(QStringLiteral("A")), QVariant::fromValue(qint16(4)));
}

// Only the second of two names equal but for letter case is dropped: its parent and siblings load.
TEST_F(ConfigEntryXmlTest, ADuplicateNameDropsOnlyTheDuplicate)
{
    const auto e = loaded(collection(QStringLiteral("Top"),
        collection(QStringLiteral("Settings"),
            element(QStringLiteral("Paths"), QStringLiteral("Empty"))
                + element(QStringLiteral("paths"), QStringLiteral("Empty"))
                + element(QStringLiteral("Last"), QStringLiteral("Integer"), QStringLiteral("2")))
            + element(QStringLiteral("After"), QStringLiteral("Integer"), QStringLiteral("1"))));
    ASSERT_TRUE(e->findEntry(QStringLiteral("Settings")));
    // Look-up ignores letter case, so asking for "paths" finds the first entry, under the spelling
    // it was loaded with.
    EXPECT_EQ(e->findEntry(QStringLiteral("Settings.paths"))->Name(), QStringLiteral("Paths"));
    EXPECT_EQ(e->GetContent(QStringLiteral("Settings.Last")), QVariant::fromValue(qint16(2)));
    EXPECT_EQ(e->GetContent(QStringLiteral("After")), QVariant::fromValue(qint16(1)));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Load: Duplicate ConfigEntry: paths (0)")));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Load: Failed to load: <ConfigEntry")));
    // The duplicate sits one level down, in Settings, and still shows in the count of the entry
    // the load was called on.
    EXPECT_EQ(e->lastLoadDropped(), 1);
}

// Comments and processing instructions between entries are notes, not entries: passed over
// without a word, in a text, a file and a whole load alike. Text beside the children is passed
// over and logged.
TEST_F(ConfigEntryXmlTest, NodesThatAreNoElementsArePassedOver)
{
    const QString a = element(QStringLiteral("A"), QStringLiteral("Empty"));
    // The comment splits the value into two pieces of text, which must be joined to "bb" without
    // the comment's words.
    const QString b = element(QStringLiteral("B"), QStringLiteral("String"), QStringLiteral("b<!-- inside -->b"));
    const struct
    {
        const char* kind;
        QString between;
        const char* logged; // nullptr: nothing
    } cases[] = {
        { "comment", QStringLiteral("<!-- note -->"), nullptr },
        { "processing instruction", QStringLiteral("<?editor keep?>"), nullptr },
        { "both, spaced", QStringLiteral("\n <!-- note -->\n <?editor keep?>\n "), nullptr },
        { "text", QStringLiteral("stray"), "Failed to load: stray" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The node under test is placed before the first child, between the two and after the
        // last, so a loader that copes with just one of these places fails.
        const QString text = collection(QStringLiteral("T"), c.between + a + c.between + b + c.between);
        QFile file(path(QStringLiteral("noted.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file also has a declaration and a comment ahead of the top element, so the loader
        // must find that element and not take the document's first node.
        file.write((QStringLiteral("<?xml version=\"1.0\"?>\n<!-- top -->\n") + text).toUtf8());
        file.close();

        // The log is drawn off first, so that the checks below judge what these three loads write
        // and nothing earlier.
        errorLog->takeLines();
        const auto fromText = loaded(text);
        const auto fromFile = ConfigEntry::make();
        EXPECT_TRUE(fromFile->LoadFromFile(path(QStringLiteral("noted.xml"))));
        const auto whole = ConfigEntry::make();
        EXPECT_TRUE(whole->LoadWholeFromFile(path(QStringLiteral("noted.xml"))));
        for (const auto& e : { fromText, fromFile, whole }) {
            EXPECT_EQ(e->children()->count(), 2);
            EXPECT_TRUE(e->findEntry(QStringLiteral("A")));
            EXPECT_EQ(e->GetContent(QStringLiteral("B")), QVariant(QStringLiteral("bb")));
            // Stray text is logged but is no entry, so it does not add to the count of dropped
            // ones.
            EXPECT_EQ(e->lastLoadDropped(), 0);
        }
        if (c.logged)
            EXPECT_TRUE(errorLog->hasLineContaining(QString::fromLatin1(c.logged)))
                << errorLog->lines().join(u'\n').toStdString();
        else
            EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(u'\n').toStdString();
    }
}

TEST_F(ConfigEntryXmlTest, TextThatDoesNotParseLeavesTheEntryUnchanged)
{
    const auto e = ConfigEntry::make();
    e->SetContent(QStringLiteral("kept"), QStringLiteral("A"));
    // The start tag is not closed, so there is no element to take a name or children from, and
    // neither the name X nor an empty child list may reach the entry.
    e->put_XML(QStringLiteral("<ConfigEntry Name=\"X\""));
    EXPECT_EQ(e->GetContent(QStringLiteral("A")), QVariant(QStringLiteral("kept")));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Load: Object variable")));
}

// The whole document is read before any entry is made: one that breaks off late, after entries
// that would load and one that would fail, leaves the entry as it was and makes no entry at all.
TEST_F(ConfigEntryXmlTest, ADocumentThatBreaksOffLateMakesNoEntry)
{
    // Cutting three characters leaves the text ending in "</ConfigEnt". A and B are complete, and
    // just the end tag of the top element is broken. A loader that made entries while reading
    // would have made A and tried to convert B's "x" before meeting the error.
    const QString broken = collection(QStringLiteral("T"),
                               element(QStringLiteral("A"), QStringLiteral("Integer"), QStringLiteral("1"))
                                   + element(QStringLiteral("B"), QStringLiteral("Integer"), QStringLiteral("x")))
                               .chopped(3);
    QFile file(path(QStringLiteral("broken.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(broken.toUtf8());
    // The file object lives until the end of the test, so it has to be closed here. Otherwise the
    // bytes could still be in its buffer when the load opens the file.
    file.close();

    const auto e = ConfigEntry::make();
    e->SetContent(QStringLiteral("kept"), QStringLiteral("K"));
    // Taken after the entry and its child K exist, so their own making is not counted, and a later
    // difference comes from the two loads.
    const int made = errorLog->initializeCalls();
    e->put_XML(broken);
    EXPECT_FALSE(e->LoadFromFile(path(QStringLiteral("broken.xml"))));
    EXPECT_EQ(errorLog->initializeCalls(), made);
    EXPECT_EQ(e->GetContent(QStringLiteral("K")), QVariant(QStringLiteral("kept")));
    EXPECT_FALSE(e->findEntry(QStringLiteral("A")));
    // The colon matters. A failed file load may log "Failed to load " and the path, while "Failed
    // to load: " with a colon is the line for a single element, which would mean B had been tried.
    EXPECT_FALSE(errorLog->hasLineContaining(QStringLiteral("Failed to load: ")));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Load: Object variable")));
}

// A whole load (the recovery's) takes a file only when every element of it loads: one that fails
// part-way (two children of the top entry named alike) or drops an element (a value that does not
// convert) leaves the entry with its name and children. The load in place, which the server's
// start-up relies on, keeps what it applied before the failure.
TEST_F(ConfigEntryXmlTest, AWholeLoadTakesAFileOnlyWhenAllOfItLoads)
{
    // The QFile is closed when the lambda returns, so the whole text is on disk before a load
    // reads it. A failed assertion here leaves just the lambda, and the test goes on.
    const auto write = [this](const QString& name, const QString& text) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    const QString a = element(QStringLiteral("A"), QStringLiteral("Integer"), QStringLiteral("1"));
    // In the first file "A" and "a" are the same name to the tree. In the second, A is good and
    // the text "many" cannot become an Integer. A comes first in both, so the load in place has
    // something to apply before it meets the trouble.
    const struct
    {
        const char* file;
        QString text;
    } failing[] = {
        { "duplicate.xml", collection(QStringLiteral("T"), a + element(QStringLiteral("a"), QStringLiteral("Integer"), QStringLiteral("2"))) },
        { "unconverted.xml", collection(QStringLiteral("T"), a + element(QStringLiteral("B"), QStringLiteral("Integer"), QStringLiteral("many"))) },
    };
    // Each load gets a fresh entry of this shape, so that what one load left behind cannot hide or
    // cause a result of the next.
    const auto kept = [] {
        const auto e = ConfigEntry::make();
        e->SetName(QStringLiteral("Kept"), false);
        e->SetContent(QStringLiteral("kept"), QStringLiteral("K"));
        return e;
    };
    for (const auto& f : failing) {
        write(QString::fromLatin1(f.file), f.text);
        const auto e = kept();
        EXPECT_FALSE(e->LoadWholeFromFile(path(QString::fromLatin1(f.file)))) << f.file;
        EXPECT_EQ(e->Name(), QStringLiteral("Kept")) << f.file;
        EXPECT_EQ(e->GetContent(QStringLiteral("K")), QVariant(QStringLiteral("kept"))) << f.file;
        EXPECT_FALSE(e->findEntry(QStringLiteral("A"))) << f.file;

        const auto inPlace = kept();
        // The return value is left unchecked on purpose of scope: what counts here is that name T
        // and child A have arrived in spite of the bad element.
        inPlace->LoadFromFile(path(QString::fromLatin1(f.file)));
        EXPECT_EQ(inPlace->Name(), QStringLiteral("T")) << f.file;
        EXPECT_TRUE(inPlace->findEntry(QStringLiteral("A"))) << f.file;
    }

    // A file that loads whole replaces the entry's fields and children, which it then holds.
    write(QStringLiteral("whole.xml"), collection(QStringLiteral("T"), a));
    const auto e = kept();
    EXPECT_TRUE(e->LoadWholeFromFile(path(QStringLiteral("whole.xml"))));
    EXPECT_EQ(e->Name(), QStringLiteral("T"));
    EXPECT_FALSE(e->findEntry(QStringLiteral("K")));
    const auto loadedA = e->findEntry(QStringLiteral("A"));
    ASSERT_TRUE(loadedA);
    // The child has to point to this very entry as its parent, and not to some other entry that it
    // was first loaded under.
    EXPECT_EQ(loadedA->parentEntry(), e);
    EXPECT_EQ(e->GetContent(QStringLiteral("A")), QVariant::fromValue(qint16(1)));
}

// A value that no file could hold never gets into the tree (it is refused where it would be
// stored), so one bad value cannot stop the saves of the whole tree.
TEST_F(ConfigEntryXmlTest, AValueNoFileCanHoldNeverStopsASave)
{
    const auto e = ConfigEntry::make();
    e->SetName(QStringLiteral("Root"), false);
    // The value is refused, but the entries on the path are still made: A.Bad stays behind as
    // Empty, which the look-up after the save confirms.
    EXPECT_FALSE(e->SetContent(QVariant::fromValue(AutomationDate { 1e9 }), QStringLiteral("A.Bad")));
    // Other tests use the same file name, so a file left there is removed first and the save has
    // to produce its own.
    QFile::remove(path(QStringLiteral("out.xml")));
    EXPECT_TRUE(e->SaveToFile(path(QStringLiteral("out.xml"))));
    EXPECT_FALSE(e->XML().isEmpty());
    EXPECT_EQ(loaded(e->XML())->findEntry(QStringLiteral("A.Bad"))->ContentType(), QStringLiteral("Empty"));
    EXPECT_FALSE(errorLog->hasLineContaining(QStringLiteral("Failed to Save")));
}

// A text that XML cannot hold is refused where a client sets it, as a value or as a name, with
// the reason logged and nothing stored, so that every later save of the tree still works. Every
// other text is kept and read back from the file as it was written.
TEST_F(ConfigEntryXmlTest, ATextNoFileCanHoldIsRefusedWhereItIsSet)
{
    // The first code units of the two surrogate ranges. High followed by low is one valid
    // character, U+10000. Either one alone, or the two in the wrong order, is not a character that
    // XML can hold.
    const QChar highSurrogate(0xD800);
    const QChar lowSurrogate(0xDC00);
    const struct
    {
        const char* kind;
        QString text;
        // Places are counted from 1 in UTF-16 units: in "tab\x0bvt" the three letters come first,
        // so the refusal names position 4. For the swapped pair it is the first unit, at position
        // 1, that is refused. The kept text uses CR LF because a lone line feed would come back as
        // CR LF and spoil the comparison.
        const char* refusal; // the character and the 1-based place the refusal names; null: kept
    } cases[] = {
        { "vertical tab", QStringLiteral("tab\x0bvt"), "U+000B at position 4" },
        { "NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "U+0000 at position 2" },
        { "start of heading", QStringLiteral("\x01"), "U+0001 at position 1" },
        { "form feed", QStringLiteral("page\x0c"), "U+000C at position 5" },
        { "unit separator", QStringLiteral("a\x1f"), "U+001F at position 2" },
        { "lone high surrogate", QStringLiteral("x") + highSurrogate, "U+D800 at position 2" },
        { "lone low surrogate", lowSurrogate + QStringLiteral("x"), "U+DC00 at position 1" },
        { "swapped surrogates", QString(lowSurrogate) + highSurrogate, "U+DC00 at position 1" },
        { "U+FFFE", QStringLiteral("a") + QChar(0xFFFE), "U+FFFE at position 2" },
        { "U+FFFF", QStringLiteral("a") + QChar(0xFFFF), "U+FFFF at position 2" },
        { "tab, line breaks, delete", QStringLiteral("a\tb\r\nc\x7f"), nullptr },
        { "surrogate pair", QStringLiteral("a") + highSurrogate + lowSurrogate, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto root = ConfigEntry::make();
        root->SetName(QStringLiteral("Root"), false);
        // A gets three children: one with a value to lose, one still Empty, and one to rename. The
        // count of 3 further down then proves that a refused name added no fourth. The detached
        // entry covers renaming without a parent.
        ASSERT_TRUE(root->SetContent(QStringLiteral("kept"), QStringLiteral("A.Text")));
        root->Entry(QStringLiteral("A.Blank"), true);
        const auto named = root->findEntry(QStringLiteral("A.Named"), true);
        const auto detached = ConfigEntry::make();
        errorLog->takeLines();

        const bool kept = c.refusal == nullptr;
        EXPECT_EQ(root->SetContent(c.text, QStringLiteral("A.Text")), kept);
        EXPECT_EQ(root->SetContent(c.text, QStringLiteral("A.Blank")), kept);
        EXPECT_EQ(named->SetName(c.text, false), kept);
        EXPECT_EQ(detached->SetName(c.text, false), kept);
        // The rename of A.Named comes first, so for a kept text this finds that entry under its
        // new name. For a refused text it must not create one. The texts hold no dot, which would
        // split the path.
        EXPECT_EQ(bool(root->findEntry(QStringLiteral("A.") + c.text, true)), kept);
        if (!kept) {
            EXPECT_EQ(root->GetContent(QStringLiteral("A.Text")), QVariant(QStringLiteral("kept")));
            EXPECT_EQ(root->findEntry(QStringLiteral("A.Blank"))->ContentType(), QStringLiteral("Empty"));
            EXPECT_EQ(named->Name(), QStringLiteral("Named"));
            EXPECT_EQ(detached->Name(), QString());
            EXPECT_EQ(root->findEntry(QStringLiteral("A"))->children()->count(), 3);
            EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("the text holds the character ")
                + QString::fromLatin1(c.refusal) + QStringLiteral(", which the configuration file cannot hold")))
                << errorLog->lines().join(u'\n').toStdString();
        }

        QFile::remove(path(QStringLiteral("out.xml")));
        ASSERT_TRUE(root->SaveToFile(path(QStringLiteral("out.xml"))));
        const auto back = ConfigEntry::make();
        ASSERT_TRUE(back->LoadFromFile(path(QStringLiteral("out.xml"))));
        const QString text = kept ? c.text : QStringLiteral("kept");
        EXPECT_EQ(back->GetContent(QStringLiteral("A.Text")), QVariant(text));
        // Here the text travelled as a name, in an attribute. An XML parser turns raw tabs and
        // line breaks in attributes into spaces, so they come back intact only if they were
        // written as character references.
        EXPECT_EQ(bool(back->findEntry(QStringLiteral("A.") + c.text)), kept);
    }
}

TEST_F(ConfigEntryXmlTest, ADocumentNestedTooDeeplyIsRefusedBeforeItsTreeIsBuilt)
{
    // Nests the given number of collections, named L0 at the top to L(depth - 1) at the bottom,
    // and then closes them all. For depth 2 the result is L0 holding L1.
    const auto nested = [](int depth) {
        QString text;
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("<ConfigEntry Name=\"L%1\" ContentType=\"Collection\">").arg(i);
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("</ConfigEntry>");
        return text;
    };
    const auto write = [this](const QString& name, const QString& text) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    // These two files mark the edge: a document with exactly maxDepth levels loads, and one more
    // level is refused.
    write(QStringLiteral("deepest.xml"), nested(ConfigXmlNodes::maxDepth));
    write(QStringLiteral("deeper.xml"), nested(ConfigXmlNodes::maxDepth + 1));
    write(QStringLiteral("hostile.xml"), nested(100000));

    const auto e = ConfigEntry::make();
    EXPECT_TRUE(e->LoadFromFile(path(QStringLiteral("deepest.xml"))));
    EXPECT_EQ(e->Name(), QStringLiteral("L0"));
    // The renaming makes the next checks meaningful. All these documents have L0 at the top, so a
    // refused one that still applied its name would show.
    e->SetName(QStringLiteral("Kept"), false);
    for (const char* name : { "deeper.xml", "hostile.xml" }) {
        EXPECT_FALSE(e->LoadFromFile(path(QString::fromLatin1(name)))) << name;
        EXPECT_TRUE(errorLog->hasLineContaining(
            QStringLiteral("ConfigEntry.LoadFromFile: Failed to load ") + path(QString::fromLatin1(name))))
            << name;
        EXPECT_EQ(e->Name(), QStringLiteral("Kept")) << name;
    }

    // The same limit holds for the XML text.
    e->put_XML(nested(ConfigXmlNodes::maxDepth + 1));
    EXPECT_EQ(e->Name(), QStringLiteral("Kept"));
    e->put_XML(nested(ConfigXmlNodes::maxDepth));
    EXPECT_EQ(e->Name(), QStringLiteral("L0"));
}

TEST_F(ConfigEntryXmlTest, FilesRoundTripAndUnreadableFilesFail)
{
    const auto e = ConfigEntry::make();
    e->SetName(QStringLiteral("Root"), false);
    e->SetContent(QVariant::fromValue(qint16(1)), QStringLiteral("Version"));
    ASSERT_TRUE(e->SaveToFile(path(QStringLiteral("c.xml"))));
    const auto back = ConfigEntry::make();
    EXPECT_TRUE(back->LoadFromFile(path(QStringLiteral("c.xml"))));
    EXPECT_EQ(back->Name(), QStringLiteral("Root"));
    EXPECT_EQ(back->GetContent(QStringLiteral("Version")), QVariant::fromValue(qint16(1)));

    EXPECT_FALSE(back->LoadFromFile(path(QStringLiteral("missing.xml"))));
    EXPECT_TRUE(errorLog->hasLineContaining(
        QStringLiteral("ConfigEntry.LoadFromFile: Failed to load ") + path(QStringLiteral("missing.xml"))));
    QFile other(path(QStringLiteral("other.xml")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // Well-formed XML is not enough: this top element has another name and no content type, and
    // the load fails without changing the entry's own name to X.
    other.write("<Other Name=\"X\"/>");
    other.close();
    EXPECT_FALSE(back->LoadFromFile(path(QStringLiteral("other.xml"))));
    EXPECT_EQ(back->Name(), QStringLiteral("Root"));

    // A save does not make missing folders. It fails and logs the reason.
    EXPECT_FALSE(e->SaveToFile(path(QStringLiteral("no/such/folder/c.xml"))));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.SaveToFile: Path/File access error")));
}

// A file is replaced only by one written whole: a write that fails part-way leaves the old file as
// it was and says why, also for a document far smaller than any write buffer, whose bytes the save
// file would otherwise keep until its commit and lose there without a word.
TEST_F(ConfigEntryXmlTest, AFileIsReplacedOnlyByOneWrittenWhole)
{
    const QString file = path(QStringLiteral("Whole.xml"));
    const QByteArray old = "<ConfigEntry Name=\"Root\" ContentType=\"Empty\"/>\n";
    // An empty string means success, and a failure comes back as the file's path, a colon and the
    // reason.
    ASSERT_EQ(ConfigEntryXml::writeFile(file, old), QString());
    // The document has 361 bytes: 46 for the start tag, 300 for the text and 15 for the end tag
    // with its line break. A cap of 100 bytes therefore cuts it after the 54th x.
    const QByteArray document
        = "<ConfigEntry Name=\"Root\" ContentType=\"String\">" + QByteArray(300, 'x') + "</ConfigEntry>\n";
    const auto read = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const struct
    {
        const char* name;
        rlim_t room;
    } cases[] = { { "no byte written", 0 }, { "cut mid-element", 100 } };
    for (const auto& c : cases) {
        QString failure;
        {
            // The inner braces end the cap as soon as the write returns, so it does not disturb
            // the checks, the test's own output or the final write.
            const test::FileSizeCap cap(c.room);
            failure = ConfigEntryXml::writeFile(file, document);
        }
        EXPECT_TRUE(failure.startsWith(file + QStringLiteral(": "))) << c.name << ": " << failure.toStdString();
        EXPECT_EQ(read(), old) << c.name;
        // The pattern also matches longer names, so a partly written file left beside the real one
        // would be found here.
        EXPECT_EQ(QDir(test::testHome()).entryList({ QStringLiteral("Whole.xml*") }, QDir::Files | QDir::CaseSensitive),
            QStringList({ QStringLiteral("Whole.xml") }))
            << c.name;
    }
    // The same document goes through without the cap, which shows that the limit caused the
    // failures above.
    EXPECT_EQ(ConfigEntryXml::writeFile(file, document), QString());
    EXPECT_EQ(read(), document);
}

TEST_F(ConfigEntryXmlTest, ANewFileIsReadableByItsOwnerOnlyAndASavedOneKeepsItsPermissions)
{
    const auto e = ConfigEntry::make();
    e->SetName(QStringLiteral("Root"), false);
    // Fixing the umask for the test keeps the permission bits from depending on the shell that
    // runs it.
    const test::UsualUmask umask;
    ASSERT_TRUE(e->SaveToFile(path(QStringLiteral("Config.xml"))));
    EXPECT_EQ(test::othersAccess(path(QStringLiteral("Config.xml"))), 0);
    // The user let others read this file: saving it again keeps that.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("Config.xml")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(e->SaveToFile(path(QStringLiteral("Config.xml"))));
    // Octal 044 is read access for the group and for others, just what was granted above. A save
    // that replaced the file with a new one and did not carry the permissions over would give 0.
    EXPECT_EQ(test::othersAccess(path(QStringLiteral("Config.xml"))), 044);
}

// A file written under one locale loads under another: files use one fixed form.
TEST_F(ConfigEntryXmlTest, FilesAreWrittenInOneFixedFormWhateverTheLocale)
{
    QString xml;
    {
        test::PinnedLocale german("de_DE");
        const auto e = ConfigEntry::make();
        // Set as a text and then turned into a Double, so the comma is read by the German rules
        // and the value is 1.5. In the file it must appear with a point.
        e->SetContent(QStringLiteral("1,5"), QStringLiteral("D"));
        e->findEntry(QStringLiteral("D"))->put_ContentType(QStringLiteral("Double"));
        e->SetContent(QVariant::fromValue(*AutomationDateTime::make(2004, 3, 5, 14, 3, 9)), QStringLiteral("When"));
        e->SetContent(QVariant::fromValue(Currency { 12345678 }), QStringLiteral("C"));
        xml = e->XML();
        EXPECT_TRUE(xml.contains(QStringLiteral(">1.5<"))) << xml.toStdString();
        // The month is the English short name, although the German locale is in force.
        EXPECT_TRUE(xml.contains(QStringLiteral(">05 Mar 2004 14:03:09<")));
        EXPECT_TRUE(xml.contains(QStringLiteral(">1234.5678<")));
    }
    for (const char* name : { "en_US", "de_DE", "fr_FR" }) {
        test::PinnedLocale locale(name);
        const auto back = loaded(xml);
        EXPECT_EQ(back->GetContent(QStringLiteral("D")), QVariant(1.5)) << name;
        EXPECT_EQ(back->GetContent(QStringLiteral("When")),
            QVariant::fromValue(*AutomationDateTime::make(2004, 3, 5, 14, 3, 9)))
            << name;
        EXPECT_EQ(back->GetContent(QStringLiteral("C")), QVariant::fromValue(Currency { 12345678 })) << name;
    }
    // A file written in the regional form of the reader's locale still loads.
    test::PinnedLocale german("de_DE");
    const auto regional = loaded(collection(QStringLiteral("T"),
        element(QStringLiteral("D"), QStringLiteral("Double"), QStringLiteral("2,25"))
            + element(QStringLiteral("W"), QStringLiteral("Date"), QStringLiteral("05.03.2004 14:03:09"))));
    EXPECT_EQ(regional->GetContent(QStringLiteral("D")), QVariant(2.25));
    EXPECT_EQ(regional->GetContent(QStringLiteral("W")),
        QVariant::fromValue(*AutomationDateTime::make(2004, 3, 5, 14, 3, 9)));
}

TEST_F(ConfigEntryXmlTest, SaveAndLoadTakeAnElementInProcess)
{
    QDomDocument document;
    QDomElement top = document.createElementNS(ConfigEntry::xmlNamespace, QStringLiteral("ConfigEntry"));
    document.appendChild(top);
    const auto e = ConfigEntry::make();
    e->SetContent(QStringLiteral("v"), QStringLiteral("A"));
    // Copies of a QDomElement refer to the same node, so saving through the copy in the variant
    // fills top itself, and the load below reads from it without any text in between.
    EXPECT_TRUE(e->Save(QVariant::fromValue(top)));
    const auto back = ConfigEntry::make();
    EXPECT_TRUE(back->Load(QVariant::fromValue(top)));
    EXPECT_EQ(back->GetContent(QStringLiteral("A")), QVariant(QStringLiteral("v")));
    // A variant that holds a string and no XML node is turned down with false, and is not parsed
    // as XML text.
    EXPECT_FALSE(back->Load(QStringLiteral("not a node")));
}

} // namespace
