// The configuration tree: references and lookup, content and content types, structure changes,
// events and the registration of entries with the error log.
#include "config/ConfigEntry.h"

#include "platform/runtime/AutomationTypes.h"
#include "platform/automation/EventSink.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/RecordingErrorLog.h"
#include "platform/runtime/VariantConversion.h"

#include <gtest/gtest.h>
#include <limits>

using namespace qv;

namespace {

using EntryPtr = std::shared_ptr<ConfigEntry>;

// A qint16 makes an entry an "Integer", while a qint32 makes it a "Long", so the tests pass the
// width explicitly.
QVariant int16(int v)
{
    return QVariant::fromValue(qint16(v));
}

// Gives a null pointer when the variant holds no entry, which the tests use as "not found".
EntryPtr entryOf(const QVariant& v)
{
    return toHandle(v).localAs<ConfigEntry>();
}

EntryPtr entryOf(const ObjectHandle& h)
{
    return h.localAs<ConfigEntry>();
}

// A root named "Root" with a listener that records "Event:Reference" in order.
class ConfigEntryTest : public ::testing::Test
{
protected:
    ConfigEntryTest()
        : root(ConfigEntry::make())
    {
        // Named before the listener is connected, so this change is not among the recorded events.
        root->SetName(QStringLiteral("Root"), false);
        events = EventConnection(root->handle(), [this](const QString& event, QVariantList& args) {
            // The reference is read while the event is raised, so a recorded line shows the name
            // and place the entry had at that moment, not the ones it ends with.
            const auto entry = entryOf(args.value(0));
            recorded.append(event + QLatin1Char(':') + (entry ? entry->Reference() : QStringLiteral("?")));
        });
    }

    EntryPtr make(const QString& reference, const QVariant& value)
    {
        // SetContent makes the missing levels, and an entry that exists keeps its place and takes
        // the value under the rules for its type.
        root->SetContent(value, reference);
        return root->findEntry(reference);
    }

    // The expected texts of dates and numbers, such as 30/12/1899, depend on the locale, so it is
    // fixed for each test.
    test::PinnedLocale locale { "en_GB" };
    // Declared before the root and so destroyed after it, which keeps the log in place while the
    // entries sign off.
    test::ScopedErrorLog errorLog;
    EntryPtr root;
    EventConnection events;
    QStringList recorded;
};

// ---- references and lookup

TEST_F(ConfigEntryTest, EntryCreatesEveryMissingLevelWithTypeAndDefaultOnlyAtTheLast)
{
    // Made beforehand and cleared from the record, so that the events below belong to B and C
    // alone.
    root->Entry(QStringLiteral("A"), true);
    recorded.clear();
    const auto c = entryOf(root->Entry(QStringLiteral("A.B.C"), true, QStringLiteral("Integer"), int16(5)));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Reference(), QStringLiteral("Root.A.B.C"));
    EXPECT_EQ(c->ContentType(), QStringLiteral("Integer"));
    EXPECT_EQ(c->GetContent(), int16(5));
    EXPECT_EQ(root->findEntry(QStringLiteral("A.B"))->ContentType(), QStringLiteral("Collection"));
    // Each level is announced as "New Entry" and then renamed. The default of C is stored between
    // the two, so its content event still carries the temporary name. A listener that needs the
    // final name has to wait for the name change.
    EXPECT_EQ(recorded,
        QStringList({ "AfterNewConfigEntryAdd:Root.A.New Entry", "ConfigEntryNameChange:Root.A.B",
            "AfterNewConfigEntryAdd:Root.A.B.New Entry", "ModifyConfigEntryContent:Root.A.B.New Entry",
            "ConfigEntryNameChange:Root.A.B.C" }));
    // An existing entry comes back unchanged, whatever type and default are asked for.
    const auto again
        = entryOf(root->Entry(QStringLiteral("a.b.c"), true, QStringLiteral("String"), QStringLiteral("x")));
    EXPECT_EQ(again, c);
    EXPECT_EQ(c->ContentType(), QStringLiteral("Integer"));
    EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(u'\n').toStdString();
}

TEST_F(ConfigEntryTest, EntryWithEmptyReference)
{
    // An empty reference names no entry. With creation it asks for a new child each time, and the
    // second one gets a number because "New Entry" is taken.
    EXPECT_TRUE(toHandle(root->Entry(QString(), false)).isNull());
    EXPECT_EQ(entryOf(root->Entry(QString(), true))->Name(), QStringLiteral("New Entry"));
    EXPECT_EQ(entryOf(root->Entry(QString(), true))->Name(), QStringLiteral("New Entry(2)"));
}

TEST_F(ConfigEntryTest, EntryStopsAtAValueEntryWithoutCreatingOrLogging)
{
    make(QStringLiteral("A"), int16(1));
    recorded.clear();
    // A holds a value and so can have no children. The request ends there with a null handle, and
    // A keeps its type and gets no child list.
    EXPECT_TRUE(
        toHandle(root->Entry(QStringLiteral("A.B"), true, QStringLiteral("String"), QStringLiteral("d"))).isNull());
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(errorLog->lines().isEmpty());
    EXPECT_FALSE(root->findEntry(QStringLiteral("A"))->children());
}

// A name refused when an entry is made on the way (one no file can hold) makes no entry a listener
// hears of: no event at all. Should the name be taken while the new entry is announced (a listener
// takes it), the entry is dropped with a delete event to match its added one.
TEST_F(ConfigEntryTest, ANameRefusedOnTheWayLeavesListenersWithoutAPhantomEntry)
{
    // Gives A one child, so that the count below shows whether a refused name left an entry
    // behind.
    make(QStringLiteral("A.Kept"), QStringLiteral("k"));
    recorded.clear();
    const QString unsavable = QStringLiteral("bad\x01name");
    EXPECT_FALSE(entryOf(root->Entry(QStringLiteral("A.") + unsavable, true)));
    EXPECT_FALSE(root->SetContent(QStringLiteral("v"), QStringLiteral("A.") + unsavable));
    // The refused name is a middle level here, so the level below it must not be made either.
    EXPECT_FALSE(root->SetContent(QStringLiteral("v"), QStringLiteral("A.") + unsavable + QStringLiteral(".Below")));
    EXPECT_TRUE(recorded.isEmpty()) << recorded.join(u'\n').toStdString();
    EXPECT_EQ(root->findEntry(QStringLiteral("A"))->children()->count(), 1);
    // Positions count from 1: the three letters of "bad" come before the control character.
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("U+0001 at position 4")))
        << errorLog->lines().join(u'\n').toStdString();

    // A listener that takes the name while the new entry is announced.
    EventConnection taking(root->handle(), [this](const QString& event, QVariantList& args) {
        // ChangeName with an empty old name takes "Taken" in the parent's list while the new entry
        // is still called "New Entry". The rename that follows then finds the name in use and
        // fails, after the entry has already been announced.
        const auto entry = entryOf(args.value(0));
        if (event == QLatin1String("AfterNewConfigEntryAdd") && entry && entry->Name() == QLatin1String("New Entry"))
            entry->parentEntry()->ChangeName(QString(), QStringLiteral("Taken"), false, 0);
    });
    recorded.clear();
    EXPECT_FALSE(entryOf(root->Entry(QStringLiteral("A.Taken"), true)));
    QStringList added;
    QStringList deleted;
    // A recorded line is "Event:Reference", so section 1 after the colon is the reference.
    for (const QString& line : std::as_const(recorded)) {
        if (line.startsWith(QLatin1String("AfterNewConfigEntryAdd:")))
            added << line.section(u':', 1);
        if (line.startsWith(QLatin1String("BeforeConfigEntryDelete:")))
            deleted << line.section(u':', 1);
    }
    EXPECT_EQ(added, QStringList({ "Root.A.New Entry" })) << recorded.join(u'\n').toStdString();
    // The delete event carries the same temporary name as the added one, so a listener can match
    // the two.
    EXPECT_EQ(deleted, added) << recorded.join(u'\n').toStdString();
    EXPECT_FALSE(root->findEntry(QStringLiteral("A.New Entry")));
}

struct LookupCase
{
    const char* reference;
    bool found;
};

class ConfigEntryLookupTest : public ConfigEntryTest, public ::testing::WithParamInterface<LookupCase>
{
};

TEST_P(ConfigEntryLookupTest, FindsByReferenceIgnoringCase)
{
    make(QStringLiteral("Componants.Stowlet.Logging"), QStringLiteral("On"));
    const LookupCase c = GetParam();
    const auto entry = entryOf(root->Entry(QString::fromLatin1(c.reference), false));
    EXPECT_EQ(bool(entry), c.found) << c.reference;
    EXPECT_TRUE(errorLog->lines().isEmpty());
}

// One full stop at the end is ignored, while a leading or doubled one leaves an empty name in the
// path and finds nothing. The last case asks for a child of a value entry. None of the misses is
// logged, because nothing was to be created.
INSTANTIATE_TEST_SUITE_P(References, ConfigEntryLookupTest,
    ::testing::Values(LookupCase { "componants.stowlet", true }, LookupCase { "COMPONANTS.Stowlet.logging", true },
        LookupCase { "Componants.Stowlet.", true }, LookupCase { "Componants.Missing", false },
        LookupCase { ".Componants", false }, LookupCase { "Componants..Stowlet", false },
        LookupCase { "Componants.Stowlet.Logging.Deeper", false }));

TEST_F(ConfigEntryTest, LeadingFullStopWithCreationLogsCantCreateAndLeavesTheList)
{
    make(QStringLiteral("A"), QStringLiteral("x"));
    EXPECT_TRUE(toHandle(root->Entry(QStringLiteral(".B"), true)).isNull());
    // The missing name is empty, so the message ends with the root's reference and a full stop.
    // The same kind of reference without creation fails silently.
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Entry:  Can't create Root. (0)")))
        << errorLog->lines().join(u'\n').toStdString();
    // The child that was tried is gone again and A is the one entry left.
    EXPECT_EQ(root->children()->count(), 1);
}

// A parent link that would lead back to the entry itself is refused: every walk up the tree (a
// reference, an entry's level) would never end, and the server would stop serving.
TEST_F(ConfigEntryTest, AParentLinkThatLeadsBackToTheEntryIsRefused)
{
    const auto leaf = make(QStringLiteral("A.B.C"), QStringLiteral("x"));
    const auto a = root->findEntry(QStringLiteral("A"));
    // The leaf would close a loop over three levels, A itself a loop of one.
    for (const auto& below : { leaf, a }) {
        a->put_Parent(below->handle());
        // Stops the test at once, since with such a link in place the Reference call further down
        // would never return.
        ASSERT_TRUE(a->parentEntry() == root) << "the link was taken";
    }
    root->put_Parent(root->handle());
    EXPECT_FALSE(root->parentEntry());
    EXPECT_EQ(leaf->Reference(), QStringLiteral("Root.A.B.C"));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Parent: ")));
}

// An entry's parent link is the entry whose list holds it, so that its level, its reference and the
// tree its changes reach are those of the file it is written to: the link changes with the lists
// alone, and an entry that one list holds is attached to no other.
TEST_F(ConfigEntryTest, AnEntrySitsInOneListAndItsParentIsTheEntryThatHoldsIt)
{
    // B sits in A's list, S is an empty entry beside A, and the detached entry is in no list.
    // Together they give the ways a link and a list could come to disagree.
    const auto leaf = make(QStringLiteral("A.B"), QStringLiteral("x"));
    const auto a = root->findEntry(QStringLiteral("A"));
    const auto shallow = make(QStringLiteral("S"), QVariant());
    const auto detached = ConfigEntry::make();
    const struct
    {
        const char* name;
        EntryPtr entry;
        EntryPtr parent;
    } refused[] = {
        { "another entry of the tree", leaf, shallow },
        { "a detached entry", leaf, detached },
        { "none, for an entry a list holds", leaf, nullptr },
        { "an entry, for the top of a tree of its own", detached, shallow },
    };
    for (const auto& c : refused) {
        // Clears the log for each case, so that a line from the case before cannot satisfy the
        // check.
        errorLog->takeLines();
        const auto before = c.entry->parentEntry();
        c.entry->put_Parent(c.parent ? c.parent->handle() : ObjectHandle());
        EXPECT_TRUE(c.entry->parentEntry() == before) << c.name;
        EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Parent: Not changed"))) << c.name;
    }
    EXPECT_EQ(leaf->Reference(), QStringLiteral("Root.A.B"));
    // The depth counts the top as 1: Root, A, B.
    EXPECT_EQ(leaf->depth(), 3);
    // The link an entry has is no change.
    errorLog->takeLines();
    leaf->put_Parent(a->handle());
    detached->put_Parent(ObjectHandle());
    EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(u'\n').toStdString();

    recorded.clear();
    // Passing an entry as content attaches it as a child. The refusal comes before S changes at
    // all: it stays "Empty" rather than becoming a collection with no children, and no event is
    // raised.
    EXPECT_FALSE(shallow->SetContent(toVariant(leaf->handle())));
    EXPECT_TRUE(leaf->parentEntry() == a);
    EXPECT_FALSE(shallow->child(QStringLiteral("B")));
    EXPECT_EQ(shallow->ContentType(), QStringLiteral("Empty"));
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("Can't attach B to Root.S: Root.A holds it")))
        << errorLog->lines().join(u'\n').toStdString();
    // A tree of its own is attached once.
    const auto own = ConfigEntry::make();
    own->SetName(QStringLiteral("Own"), false);
    // The detached entry itself goes into the list, not a copy, which is why its own Reference now
    // runs through S and a second attach is refused.
    EXPECT_TRUE(shallow->SetContent(toVariant(own->handle())));
    EXPECT_FALSE(a->SetContent(toVariant(own->handle())));
    EXPECT_EQ(own->Reference(), QStringLiteral("Root.S.Own"));
    EXPECT_FALSE(a->child(QStringLiteral("Own")));
    // The server's root is the top of the configuration: no entry takes it.
    root->setServerRoot(true);
    // The root has no parent, as the detached entry before it, so it is the flag that makes the
    // difference here.
    EXPECT_FALSE(detached->SetContent(toVariant(root->handle())));
    // Taken back because an entry with this flag notes a stop in the log when it is destroyed.
    root->setServerRoot(false);
    EXPECT_FALSE(root->parentEntry());
}

TEST_F(ConfigEntryTest, ReferenceAndSubReference)
{
    const auto logging = make(QStringLiteral("Componants.Stowlet"), QStringLiteral("x"));
    EXPECT_EQ(root->Reference(), QStringLiteral("Root"));
    // The top is left out of a sub-reference, so the root's own is empty and an entry two levels
    // down gives "Componants.Stowlet".
    EXPECT_EQ(root->SubReference(), QString());
    EXPECT_EQ(root->findEntry(QStringLiteral("Componants"))->SubReference(), QStringLiteral("Componants"));
    EXPECT_EQ(logging->SubReference(), QStringLiteral("Componants.Stowlet"));
    EXPECT_EQ(logging->Reference(), QStringLiteral("Root.Componants.Stowlet"));

    const auto other = ConfigEntry::make();
    other->SetName(QStringLiteral("Top"), false);
    other->SetContent(int16(1), QStringLiteral("Child"));
    // Under a top that is not called "Root" the full stop stays in front.
    EXPECT_EQ(other->findEntry(QStringLiteral("Child"))->SubReference(), QStringLiteral(".Child"));
}

TEST_F(ConfigEntryTest, EchoStoresTheNameAsWrittenIntoTheChild)
{
    root->put_XML(QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">"
                                 "<ConfigEntry Name=\"L\" ContentType=\"Collection\" Echo=\"True\">"
                                 "<ConfigEntry Name=\"Item\" ContentType=\"Empty\"/></ConfigEntry></ConfigEntry>"));
    // Reading can change the tree: below a collection with Echo set, the empty child takes the
    // last name of the reference as its content, in the caller's spelling. "ITEM" is returned and
    // stored although the entry is called "Item", and the child becomes a "String".
    EXPECT_EQ(root->GetContent(QStringLiteral("L.ITEM")), QVariant(QStringLiteral("ITEM")));
    EXPECT_EQ(root->findEntry(QStringLiteral("L.Item"))->ContentType(), QStringLiteral("String"));
}

TEST_F(ConfigEntryTest, IndexKeepsGapsAfterRemovalUntilRenumbered)
{
    for (const char* name : { "A", "B", "C" })
        make(QString::fromLatin1(name), QStringLiteral("x"));
    root->Remove(QStringLiteral("B"));
    // Removing B closes the gap in the list but not in the numbers: A keeps 1 and C keeps 3.
    EXPECT_EQ(root->findEntry(QStringLiteral("C"))->Index(), 3);
    // A value entry has no child list to hand out, so the handle is null.
    EXPECT_FALSE(root->findEntry(QStringLiteral("A"))->ConfigEntries());
    EXPECT_EQ(root->ConfigEntries().get(QStringLiteral("Count")).toInt(), 2);
    EXPECT_TRUE(root->ConfigEntries().isSameObject(root->dbList()));
    // The list's default member is Item, by position or by key.
    EXPECT_TRUE(toHandle(root->ConfigEntries().call(QString(), { 2 }))
                    .isSameObject(root->findEntry(QStringLiteral("C"))->handle()));
    EXPECT_TRUE(toHandle(root->ConfigEntries().call(QStringLiteral("Item"), { QStringLiteral("a") }))
                    .isSameObject(root->findEntry(QStringLiteral("A"))->handle()));
    // A position past the end gives a null object, not an error.
    EXPECT_TRUE(toHandle(root->ConfigEntries().call(QStringLiteral("Item"), { 9 })).isNull());
}

// ---- content and content types

TEST_F(ConfigEntryTest, SetContentTypesTheEntryByTheValueAndFitsTextToTypedEntries)
{
    const auto e = ConfigEntry::make();
    EXPECT_TRUE(e->SetContent(int16(5)));
    EXPECT_EQ(e->ContentType(), QStringLiteral("Integer"));
    // The result does not tell whether a value was stored. Text sent to a typed entry is fitted to
    // its type and returns false even when it is taken, as here, where the Integer becomes 7.
    EXPECT_FALSE(e->SetContent(QStringLiteral("7")));
    EXPECT_EQ(e->GetContent(), int16(7));
    // 70000 does not fit 16 bits, so the old 7 stays and the overflow is logged.
    EXPECT_FALSE(e->SetContent(QStringLiteral("70000")));
    EXPECT_EQ(e->GetContent(), int16(7));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("SetContent: Overflow (6)")));
    // A value that is not text brings its own type along: the same 7 as a qint32 turns the Integer
    // into a Long.
    EXPECT_TRUE(e->SetContent(QVariant::fromValue(qint32(7))));
    EXPECT_EQ(e->ContentType(), QStringLiteral("Long"));
    // An invalid variant clears the content and the type.
    EXPECT_TRUE(e->SetContent(QVariant()));
    EXPECT_EQ(e->ContentType(), QStringLiteral("Empty"));
    EXPECT_TRUE(e->SetContent(QStringLiteral("")));
    EXPECT_EQ(e->ContentType(), QStringLiteral("String"));
    // Lists and null pointers have no content type, so they are refused.
    EXPECT_FALSE(e->SetContent(QVariantList { 1 }));
    EXPECT_FALSE(e->SetContent(QVariant::fromValue(nullptr)));
}

// A value that no file can hold is refused where it would be stored, so that the tree stays savable.
TEST_F(ConfigEntryTest, ValuesThatNoFileCanHoldAreRefusedAndTheTreeStaysSavable)
{
    // Dates are counted in days. 2958465 is the last day of the year 9999, and the fraction
    // 86399/86400 is its last second, so the accepted date lies just inside the limit and 2958466
    // just outside.
    const auto date = [](double days) { return QVariant::fromValue(AutomationDate { days }); };
    // The scale is the one part that varies. 28 is the largest a Decimal can have, so 28 and 29
    // mark the two sides of the limit.
    const auto decimal = [](quint8 scale) { return QVariant::fromValue(Decimal { 12345, 0, scale, false }); };
    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* what;
        QVariant value;
        bool refused;
    } cases[] = {
        { "Double NaN", std::numeric_limits<double>::quiet_NaN(), true },
        { "Double infinity", infinity, true },
        { "Double minus infinity", -infinity, true },
        { "Single NaN", std::numeric_limits<float>::quiet_NaN(), true },
        { "Single infinity", std::numeric_limits<float>::infinity(), true },
        { "Date 1 January 10000", date(2958466.0), true },
        { "Date NaN", date(std::numeric_limits<double>::quiet_NaN()), true },
        { "Date 31 December 9999 23:59:59", date(2958465.0 + 86399.0 / 86400.0), false },
        { "Decimal scale 29", decimal(29), true },
        { "Decimal scale 255", decimal(255), true },
        { "Decimal scale 28", decimal(28), false },
        { "Double largest", std::numeric_limits<double>::max(), false },
    };
    for (const auto& c : cases) {
        // Starts from a "String" entry, so that a refusal that had already changed the type or
        // cleared the text would show.
        const auto e = make(QStringLiteral("V"), QStringLiteral("kept"));
        recorded.clear();
        errorLog->takeLines();
        EXPECT_EQ(e->SetContent(c.value), !c.refused) << c.what;
        if (c.refused) {
            EXPECT_EQ(e->ContentType(), QStringLiteral("String")) << c.what;
            EXPECT_EQ(e->GetContent(), QVariant(QStringLiteral("kept"))) << c.what;
            EXPECT_TRUE(recorded.isEmpty()) << c.what;
            EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.SetContent: Overflow (6)"))) << c.what;
        }
        // An empty text from XML means that the tree could not be written, so this check covers
        // accepted values as well as refused ones.
        EXPECT_FALSE(root->XML().isEmpty()) << c.what;
        EXPECT_FALSE(errorLog->hasLineContaining(QStringLiteral("Failed to Save"))) << c.what;
        root->Remove(QStringLiteral("V"));
    }
}

// Text conversions and changes of type store only values that a file can hold.
TEST_F(ConfigEntryTest, ConversionsNeverStoreAValueThatNoFileCanHold)
{
    for (const char* text : { "NaN", "nan", "Infinity", "inf", "-inf", "1E400", "31/12/10000" }) {
        const auto d = make(QStringLiteral("D"), 1.5);
        // The first way in is text fitted to a Double entry. Some of these texts name a value that
        // a double can hold but a file cannot, so a successful conversion is not enough and 1.5
        // has to stay.
        d->SetContent(QString::fromLatin1(text));
        EXPECT_EQ(d->GetContent(), QVariant(1.5)) << text;
        const auto s = make(QStringLiteral("S"), QString::fromLatin1(text));
        // The second way in is a change of type over a stored text. Which types are accepted is
        // left open, and what counts is that the tree can still be written after all four.
        for (const char* type : { "Double", "Single", "Date", "Decimal" })
            s->put_ContentType(QString::fromLatin1(type));
        EXPECT_FALSE(root->XML().isEmpty()) << text;
        root->Remove(QStringLiteral("D"));
        root->Remove(QStringLiteral("S"));
    }
    EXPECT_FALSE(errorLog->hasLineContaining(QStringLiteral("Failed to Save")));
}

TEST_F(ConfigEntryTest, TextIntoBooleanIsTrueOnlyForExactTrue)
{
    const auto e = make(QStringLiteral("B"), true);
    // The comparison is exact, so "true" in small letters stores False instead of being refused.
    // False is also what the call returns for "True", because text was fitted to a typed entry.
    EXPECT_FALSE(e->SetContent(QStringLiteral("true")));
    EXPECT_EQ(e->GetContent(), QVariant(false));
    EXPECT_FALSE(e->SetContent(QStringLiteral("True")));
    EXPECT_EQ(e->GetContent(), QVariant(true));
}

TEST_F(ConfigEntryTest, ReadOnlyAndCollectionEntriesRefuseValues)
{
    // The tree is loaded from XML, which sets the read-only mark and makes a collection that has
    // no children.
    root->put_XML(QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">"
                                 "<ConfigEntry Name=\"R\" ContentType=\"String\" ReadOnly=\"True\">a</ConfigEntry>"
                                 "<ConfigEntry Name=\"C\" ContentType=\"Collection\"/></ConfigEntry>"));
    EXPECT_FALSE(root->SetContent(QStringLiteral("b"), QStringLiteral("R")));
    EXPECT_EQ(root->GetContent(QStringLiteral("R")), QVariant(QStringLiteral("a")));
    // A plain value would have to replace the list of children, so a collection refuses it and
    // keeps its type.
    EXPECT_FALSE(root->SetContent(int16(1), QStringLiteral("C")));
    EXPECT_EQ(root->findEntry(QStringLiteral("C"))->ContentType(), QStringLiteral("Collection"));
}

TEST_F(ConfigEntryTest, SetContentByReferenceCreatesTheMissingLevels)
{
    recorded.clear();
    EXPECT_TRUE(root->SetContent(3.5, QStringLiteral("A.B")));
    EXPECT_EQ(root->findEntry(QStringLiteral("A"))->ContentType(), QStringLiteral("Collection"));
    EXPECT_EQ(root->findEntry(QStringLiteral("A.B"))->ContentType(), QStringLiteral("Double"));
    // SetContent stores the value after the rename, so the content event carries the final name.
    // Entry with a default does it the other way round.
    EXPECT_EQ(recorded.last(), QStringLiteral("ModifyConfigEntryContent:Root.A.B"));
}

struct TypeCase
{
    const char* from; // the entry's content as text, stored into a "String" entry
    const char* type; // the new type
    const char* result; // the content's text form afterwards, or "!" for a failure
    const char* kept; // the type afterwards
};

class ConfigEntryTypeTest : public ConfigEntryTest, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(ConfigEntryTypeTest, ContentTypeConvertsThroughText)
{
    const TypeCase c = GetParam();
    const auto e = ConfigEntry::make();
    // Without a text the entry stays "Empty", and the change of type then starts from no content.
    if (c.from)
        e->SetContent(QString::fromUtf8(c.from));
    e->put_ContentType(QString::fromLatin1(c.type));
    EXPECT_EQ(e->ContentType(), QString::fromLatin1(c.kept));
    // A failed conversion keeps both the old content and the old type. The result column has "!"
    // for it because a text such as "x" may also be kept without an error.
    if (QByteArray(c.result) == "!") {
        EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.ContentType: Type mismatch (13)")));
        EXPECT_EQ(e->GetContent(), QVariant(QString::fromUtf8(c.from)));
    } else {
        EXPECT_EQ(VariantConversion::toText(e->GetContent()).value, QString::fromUtf8(c.result));
    }
}

// An empty entry takes the zero value of its new type, which for a date is 30/12/1899. "yes" is no
// failure but False, since text other than "True" is false. A value entry does not become a
// collection and keeps "x". A type name that is not known, as "Strnig", empties the entry.
INSTANTIATE_TEST_SUITE_P(Conversions, ConfigEntryTypeTest,
    ::testing::Values(TypeCase { nullptr, "Integer", "0", "Integer" },
        TypeCase { nullptr, "Boolean", "False", "Boolean" }, TypeCase { nullptr, "String", "", "String" },
        TypeCase { nullptr, "Date", "30/12/1899", "Date" }, TypeCase { "12", "Integer", "12", "Integer" },
        TypeCase { "abc", "Integer", "!", "String" }, TypeCase { "2.5", "Integer", "2", "Integer" },
        TypeCase { "1,5", "Double", "!", "String" }, TypeCase { "True", "Boolean", "True", "Boolean" },
        TypeCase { "yes", "Boolean", "False", "Boolean" }, TypeCase { "x", "Collection", "x", "String" },
        TypeCase { nullptr, "Collection", "", "Collection" }, TypeCase { "x", "Strnig", "", "Empty" },
        TypeCase { "x", "Empty", "", "Empty" },
        TypeCase { "05 Mar 2004 14:03:09", "Date", "05/03/2004 14:03:09", "Date" }));

TEST_F(ConfigEntryTest, DateToStringWritesTheConfigurationPattern)
{
    const auto e = ConfigEntry::make();
    // This text is read by the locale, day before month, but written back with the month as a
    // word. The text therefore does not come back as it went in.
    e->SetContent(QStringLiteral("05/03/2004 14:03:09"));
    e->put_ContentType(QStringLiteral("Date"));
    e->put_ContentType(QStringLiteral("String"));
    EXPECT_EQ(e->GetContent(), QVariant(QStringLiteral("05 Mar 2004 14:03:09")));
}

TEST_F(ConfigEntryTest, GetContentOfACollectionListsItsValueChildren)
{
    make(QStringLiteral("L.S"), QStringLiteral("text"));
    // L gets four children: a text, an empty entry, a collection and a number. The text and the
    // number are listed, in the order of the entries, and the other two are passed over without a
    // placeholder.
    root->Entry(QStringLiteral("L.E"), true);
    make(QStringLiteral("L.C.X"), int16(1));
    make(QStringLiteral("L.I"), int16(4));
    EXPECT_EQ(root->GetContent(QStringLiteral("L")), QVariant(QVariantList { QStringLiteral("text"), int16(4) }));
    // A missing entry gives an invalid variant without a log line, so a caller can tell it from an
    // empty collection, which gives a list.
    EXPECT_FALSE(root->GetContent(QStringLiteral("Missing")).isValid());
    EXPECT_TRUE(errorLog->lines().isEmpty());
    const auto collection = ConfigEntry::make();
    collection->put_XML(QStringLiteral("<ConfigEntry Name=\"X\" ContentType=\"Collection\"/>"));
    // Delete takes the child list away while the type stays "Collection". Reading then logs the
    // missing list and still returns an empty one.
    collection->Delete();
    EXPECT_EQ(collection->GetContent(), QVariant(QVariantList()));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("GetContent: Object variable")));
}

// ---- structure changes

TEST_F(ConfigEntryTest, NewEntryAppendsInsertsAndNamesItsChildren)
{
    const auto list = ConfigEntry::make();
    // The first child turns an "Empty" entry into a collection.
    const auto first = entryOf(list->NewEntry(true));
    EXPECT_EQ(first->Name(), QStringLiteral("New Entry"));
    EXPECT_EQ(first->Index(), 1);
    EXPECT_EQ(list->ContentType(), QStringLiteral("Collection"));
    EXPECT_EQ(entryOf(list->NewEntry(true))->Name(), QStringLiteral("New Entry(2)"));
    EXPECT_TRUE(list->NewEntry(false).isNull());

    const auto abc = ConfigEntry::make();
    for (const char* name : { "A", "B", "C" })
        abc->SetContent(int16(1), QString::fromLatin1(name));
    // The second argument is the position after which the entry goes. With 1 it lands at 2, and B
    // and C move from 2 and 3 to 3 and 4.
    const auto inserted = entryOf(abc->NewEntry(true, 1));
    QStringList order;
    for (const auto& entry : abc->children()->values())
        order << entry->Name() + QString::number(entry->Index());
    EXPECT_EQ(order, QStringList({ "A1", "New Entry2", "B3", "C4" }));
    // On a value entry: a sibling right after it.
    const auto sibling = entryOf(abc->findEntry(QStringLiteral("B"))->NewEntry(true));
    EXPECT_EQ(sibling->Index(), 4);
    EXPECT_EQ(abc->findEntry(QStringLiteral("C"))->Index(), 5);
    EXPECT_TRUE(errorLog->lines().isEmpty());
}

TEST_F(ConfigEntryTest, SetNameRules)
{
    const auto abc = make(QStringLiteral("abc"), int16(1));
    make(QStringLiteral("Other"), int16(1));
    recorded.clear();
    // Setting the name an entry already has succeeds and raises no event.
    EXPECT_TRUE(abc->SetName(QStringLiteral("abc"), false));
    // Names are compared without case and the entry's own name counts as taken, so a change of
    // case alone is refused.
    EXPECT_FALSE(abc->SetName(QStringLiteral("ABC"), false));
    EXPECT_EQ(abc->Name(), QStringLiteral("abc"));
    EXPECT_TRUE(recorded.isEmpty());
    // With automatic naming the same clash leads to a number, even though the entry clashes with
    // nothing but itself.
    EXPECT_TRUE(abc->SetName(QStringLiteral("ABC"), true));
    EXPECT_EQ(abc->Name(), QStringLiteral("ABC(2)"));
    EXPECT_FALSE(abc->SetName(QStringLiteral("other"), false));
    EXPECT_TRUE(abc->SetName(QStringLiteral("other"), true));
    EXPECT_EQ(abc->Name(), QStringLiteral("other(2)"));
    EXPECT_EQ(recorded, QStringList({ "ConfigEntryNameChange:Root.ABC(2)", "ConfigEntryNameChange:Root.other(2)" }));
    // The list finds the entry under its new name, so the key was changed along with the name.
    EXPECT_EQ(root->findEntry(QStringLiteral("OTHER(2)")), abc);

    const auto detached = ConfigEntry::make();
    // Without a list there is no name to clash with, and even an empty one is accepted.
    EXPECT_TRUE(detached->SetName(QStringLiteral("x"), false));
    EXPECT_TRUE(detached->SetName(QString(), false));
    EXPECT_EQ(detached->Name(), QString());
}

TEST_F(ConfigEntryTest, AutoNameOverflowAfterAHundredThousandCandidates)
{
    const auto list = ConfigEntry::make();
    list->SetName(QStringLiteral("L"), false);
    list->SetContent(int16(0), QStringLiteral("N"));
    // Takes the names N(2) to N(100000) in the list without making an entry for each. Together
    // with N itself they leave no candidate free.
    for (int i = 2; i <= 100000; ++i)
        list->ChangeName(QString(), QStringLiteral("N(%1)").arg(i), false);
    const auto x = entryOf(list->NewEntry(true));
    // Drops what was logged so far, so that the comparison below sees the two lines of this call:
    // ChangeName reports the overflow and SetName the name that could not be changed.
    errorLog->takeLines();
    EXPECT_FALSE(x->SetName(QStringLiteral("N"), true));
    EXPECT_EQ(errorLog->takeLines(),
        QStringList({ "Config ConfigEntry.ChangeName: Auto Name L.N overflow (0)",
            "Config ConfigEntry.SetName: Autoname - Unable to change name of L.New Entry (0)" }));
}

TEST_F(ConfigEntryTest, RemoveRaisesDeepestFirstTearsDownAndEmptiesTheParent)
{
    make(QStringLiteral("S.T.U"), int16(1));
    make(QStringLiteral("S.T.V"), int16(2));
    const auto t = root->findEntry(QStringLiteral("S.T"));
    const auto u = root->findEntry(QStringLiteral("S.T.U"));
    recorded.clear();
    root->Remove(QStringLiteral("S.T"));
    // Children are announced before their parent and while the links are still in place, so each
    // reference in an event is complete.
    EXPECT_EQ(recorded,
        QStringList({ "BeforeConfigEntryDelete:Root.S.T.U", "BeforeConfigEntryDelete:Root.S.T.V",
            "BeforeConfigEntryDelete:Root.S.T" }));
    // The test still holds T and U, so they outlive the removal, but they are cut from the tree
    // and emptied. Anyone who keeps a pointer to a removed entry finds no parent, children or
    // content there.
    EXPECT_FALSE(t->parentEntry());
    EXPECT_FALSE(t->children());
    EXPECT_FALSE(u->GetContent().isValid());
    // T was the last child of S, so S goes back from "Collection" to "Empty".
    EXPECT_EQ(root->findEntry(QStringLiteral("S"))->ContentType(), QStringLiteral("Empty"));

    root->Remove(QStringLiteral("Missing"));
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Remove: Invalid procedure call")));
    errorLog->takeLines();
    // Without a reference no child is named, and this is logged as well.
    root->Remove();
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("ConfigEntry.Remove:")));
}

TEST_F(ConfigEntryTest, CopyIsADetachedDeepCopyAndRaisesNothingAtTheRoot)
{
    make(QStringLiteral("Agent.Name"), QStringLiteral("a"));
    make(QStringLiteral("Agent.Count"), int16(3));
    recorded.clear();
    const auto copy = entryOf(root->findEntry(QStringLiteral("Agent"))->Copy());
    // The copy is built as a tree of its own and its events go to its own top, so a listener at
    // the root hears nothing.
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_FALSE(copy->parentEntry());
    EXPECT_EQ(copy->Name(), QStringLiteral("Agent"));
    EXPECT_EQ(copy->ContentType(), QStringLiteral("Collection"));
    EXPECT_EQ(copy->GetContent(QStringLiteral("Name")), QVariant(QStringLiteral("a")));
    // The children keep their order and their numbers.
    EXPECT_EQ(copy->findEntry(QStringLiteral("Count"))->Index(), 2);
    EXPECT_EQ(copy->GetContent(QStringLiteral("Count")), int16(3));
    // Attach the renamed copy: its subtree is announced parent first, then the content change.
    copy->SetName(QStringLiteral("Agent2"), false);
    // "Agents" does not exist yet, so it is made and renamed before the copy is attached below it.
    // The copy's entries are announced under their final names, unlike an entry that is made in
    // place.
    EXPECT_TRUE(root->SetContent(toVariant(copy->handle()), QStringLiteral("Agents")));
    EXPECT_EQ(recorded,
        QStringList({ "AfterNewConfigEntryAdd:Root.New Entry", "ConfigEntryNameChange:Root.Agents",
            "AfterNewConfigEntryAdd:Root.Agents.Agent2", "AfterNewConfigEntryAdd:Root.Agents.Agent2.Name",
            "AfterNewConfigEntryAdd:Root.Agents.Agent2.Count", "ModifyConfigEntryContent:Root.Agents" }));
}

// A failed attach changes neither tree: the target keeps its type, the entry has no parent.
TEST_F(ConfigEntryTest, FailedAttachLeavesBothTreesAsTheyWere)
{
    make(QStringLiteral("Taken"), int16(1));
    // The columns before and after give the place in the list. The cases are a name that differs
    // from "Taken" in case alone, a position past the one child, a name the list does not have,
    // both places at once, and an entry without a name.
    const struct
    {
        const char* name;
        QVariant before;
        QVariant after;
    } cases[] = { { "taken", {}, {} }, { "Free", 5, {} }, { "Free", QStringLiteral("Nope"), {} }, { "Free", 1, 1 },
        { "", {}, {} } };
    for (const auto& c : cases) {
        const auto e = ConfigEntry::make();
        e->SetName(QString::fromLatin1(c.name), false);
        recorded.clear();
        EXPECT_FALSE(root->SetContent(toVariant(e->handle()), QString(), c.before, c.after)) << c.name;
        EXPECT_FALSE(e->parentEntry()) << c.name;
        // The count shows that no half-attached entry stays in the list after the refusal.
        EXPECT_EQ(root->children()->count(), 1) << c.name;
        EXPECT_TRUE(recorded.isEmpty()) << c.name;
    }
    const auto empty = ConfigEntry::make();
    const auto e = ConfigEntry::make();
    e->SetName(QStringLiteral("E"), false);
    // The empty target has no child to insert before. It must not be turned into a collection on
    // the way to that answer.
    EXPECT_FALSE(empty->SetContent(toVariant(e->handle()), QString(), 1));
    EXPECT_EQ(empty->ContentType(), QStringLiteral("Empty"));
    EXPECT_FALSE(e->parentEntry());
    // An entry cannot take itself or one of its ancestors.
    const auto child = make(QStringLiteral("P.C"), QVariant());
    // P would end up below its own child. Both targets are empty entries that could take another
    // entry, so the refusal comes from the ancestry.
    EXPECT_FALSE(child->SetContent(toVariant(root->findEntry(QStringLiteral("P"))->handle())));
    EXPECT_FALSE(root->SetContent(toVariant(root->handle()), QStringLiteral("P.C")));
    EXPECT_EQ(root->findEntry(QStringLiteral("P.C"))->ContentType(), QStringLiteral("Empty"));
}

TEST_F(ConfigEntryTest, EventsOfADetachedTreeStayInThatTree)
{
    const auto detached = ConfigEntry::make();
    QStringList own;
    EventConnection connection(detached->handle(), [&](const QString& event, QVariantList&) { own << event; });
    detached->SetContent(int16(1), QStringLiteral("X"));
    // A value set by reference raises three events on a new entry: added, renamed, content
    // changed. They arrive at the top of the detached tree, and the listener at the other root
    // records none.
    EXPECT_EQ(own, QStringList({ "AfterNewConfigEntryAdd", "ConfigEntryNameChange", "ModifyConfigEntryContent" }));
    EXPECT_TRUE(recorded.isEmpty());
}

// ---- life cycle

TEST_F(ConfigEntryTest, EveryEntryIsCountedAndOnlyTheServerRootNotesTheStop)
{
    {
        // The inner block ends the life of the copy and its two children before the count is taken
        // again. The name "Root" is given on purpose, to show that the name alone does not make a
        // server root.
        const auto copy = ConfigEntry::make();
        copy->SetName(QStringLiteral("Root"), false);
        copy->SetContent(int16(1), QStringLiteral("A.B"));
        // The fixture's root, the copy named "Root", A and B.
        EXPECT_EQ(errorLog->liveCount(QStringLiteral("ConfigEntry/Config")), 4);
    }
    // Back to the fixture's root: each entry signs off when it is destroyed, and none of the three
    // notes a stop.
    EXPECT_EQ(errorLog->liveCount(QStringLiteral("ConfigEntry/Config")), 1);
    EXPECT_TRUE(errorLog->notes().isEmpty());
    {
        const auto serverRoot = ConfigEntry::make();
        serverRoot->setServerRoot(true);
        serverRoot->SetContent(int16(1), QStringLiteral("A"));
    }
    // Two entries were destroyed but one note was made, since the flag is set on the top and not
    // on A.
    EXPECT_EQ(errorLog->notes(), QStringList({ "Stop Config" }));
    EXPECT_EQ(errorLog->liveCount(QStringLiteral("ConfigEntry/Config")), 1);
}

// A listener may call back into the tree while an event is raised.
TEST_F(ConfigEntryTest, ListenersMayChangeTheTreeFromAnEvent)
{
    // The handler adds an entry to the same list from which A is being removed. Remove must
    // therefore not rely on positions or iterators taken before the event was raised.
    EventConnection nested(root->handle(), [this](const QString& event, QVariantList& args) {
        const auto entry = entryOf(args.value(0));
        if (event == QLatin1String("BeforeConfigEntryDelete") && entry && entry->Name() == QLatin1String("A"))
            root->SetContent(QStringLiteral("seen"), QStringLiteral("Log"));
    });
    make(QStringLiteral("A"), int16(1));
    root->Remove(QStringLiteral("A"));
    EXPECT_EQ(root->GetContent(QStringLiteral("Log")), QVariant(QStringLiteral("seen")));
    // A is gone in spite of the change in between, so the removal went on after the listener
    // returned.
    EXPECT_FALSE(root->findEntry(QStringLiteral("A")));
}

} // namespace
