/*
 * Checks how filter texts of the form [Property] operator 'value' are parsed, and which stored
 * items they select. Each test saves a few items in a folder of the fixture's session, restricts
 * that folder's items and compares the count or subjects with the expected ones. Filters come in
 * two ways: as text handed to restrict or find, or built by Filter::compare from a name, an
 * operator and a value. Items have to be saved before the restriction counts them, and tests about
 * dates first set the item times by hand so that the expected counts are exact.
 */
#include "platform/outlook/Error.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

using namespace qv::outlook;

class FilterTest : public OutlookFixture
{
};

// A filter that does not parse must be refused before anything reaches the store.
TEST_F(FilterTest, malformedFiltersAreRefused)
{
    // Each text breaks the grammar or the kind of the property in its own way: no brackets, an
    // unclosed or empty name, no operator, a value without or with a single quote, text after the
    // value, two conditions joined. The last ones are well formed but carry values that do not
    // fit: no date, 31 February, a word that is neither True nor False, and an order comparison on
    // a yes/no property.
    const char* cases[] = {
        "",
        "Subject = 'x'",
        "[Subject = 'x'",
        "[] = 'x'",
        "[Subject] 'x'",
        "[Subject] = x",
        "[Subject] = 'x",
        "[Subject] = 'x' extra",
        "[Subject] = 'x' And [Subject] = 'y'",
        "[LastModificationTime] > 'not a date'",
        "[LastModificationTime] > '31/02/2021 10:00'",
        "[IsRecurring] = 'Maybe'",
        "[IsRecurring] > 'True'",
    };
    for (const char* text : cases)
        EXPECT_THROW(Filter::parse(QString::fromLatin1(text)), Error) << text;
    // The same refusal has to come from restrict itself, at the call, without waiting until the
    // result is counted or walked.
    EXPECT_THROW(inbox()->items()->restrict(QStringLiteral("[Subject] = ")), Error);
}

// Text from items ends up as bound values: an apostrophe-laden subject is compared, not executed.
TEST_F(FilterTest, valuesAreBoundNotSpliced)
{
    newItem(inbox(), QStringLiteral("plain"));
    // This subject holds apostrophes of its own, so a filter naming it has to write each of them
    // twice.
    newItem(inbox(), QStringLiteral("it's x' OR '1'='1"));
    const auto items = inbox()->items();
    // Undoubled, the value is x' OR '1'='1, which is nobody's whole subject, so nothing matches.
    // Were the text pasted into a query, the OR part would be true for each row and the count
    // would be 2.
    EXPECT_EQ(items->restrict(QStringLiteral("[Subject] = 'x'' OR ''1''=''1'"))->count(), 0);
    // Undoubled, this value is exactly the second item's subject, which shows that doubling an
    // apostrophe loses nothing.
    EXPECT_EQ(items->restrict(QStringLiteral("[Subject] = 'it''s x'' OR ''1''=''1'"))->count(), 1);
    EXPECT_EQ(items->restrict(QStringLiteral("[Subject] = 'plain'"))->count(), 1);
    // Restricting gives a new collection, so the one it was called on still counts both items
    // after three restrictions.
    EXPECT_EQ(items->count(), 2);
}

TEST_F(FilterTest, modificationDateInRegionalShortDate)
{
    auto old = newItem(inbox(), QStringLiteral("old"));
    // The first argument is the creation time and the second the modification time. The 15 seconds
    // matter: they put this item after a threshold of 09:30, which has no seconds.
    old->overrideTimes(QDateTime(QDate(2021, 5, 14), QTime(9, 0)), QDateTime(QDate(2021, 5, 14), QTime(9, 30, 15)));
    auto recent = newItem(inbox(), QStringLiteral("recent"));
    // Falls exactly on a minute, so that > and >= give different counts for the threshold 09:31.
    recent->overrideTimes(QDateTime(QDate(2021, 5, 14), QTime(9, 0)), QDateTime(QDate(2021, 5, 14), QTime(9, 31, 0)));

    const auto items = inbox()->items();
    struct Case
    {
        const char* filter;
        int count;
    };
    // The items were modified at 09:30:15 and 09:31:00. A threshold of 09:31 equals the second
    // one, so > finds 0 while >= finds 1. A date without a time has to lie before 09:30:15, so it
    // means the start of that day and not its end. The year-first form is accepted besides the
    // regional one.
    const Case cases[] = {
        { "[LastModificationTime] > '14/05/2021 09:30'", 2 }, // the minute's seconds count as later
        { "[LastModificationTime] > '14/05/2021 09:31'", 0 },
        { "[LastModificationTime] >= '14/05/2021 09:31'", 1 },
        { "[LastModificationTime] < '14/05/2021 09:31'", 1 },
        { "[LastModificationTime] > '14/05/2021'", 2 },
        { "[LastModificationTime] > '2021-05-15'", 0 },
        { "[CreationTime] < '15/05/2021 00:00'", 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(items->restrict(QString::fromLatin1(c.filter))->count(), c.count) << c.filter;
}

// The engine writes the threshold in the user's regional short date followed by " hh:mm", with
// the year in full where the region's format has two digits.
TEST_F(FilterTest, regionalShortDatesOfSeveralLocales)
{
    auto item = newItem(inbox(), QStringLiteral("x"));
    item->overrideTimes(QDateTime(QDate(2021, 5, 14), QTime(9, 0)), QDateTime(QDate(2021, 5, 14), QTime(9, 0)));
    struct Case
    {
        const char* locale;
        const char* before; // a minute before the item's time
        const char* at;
    };
    // Each row brackets the item's 09:00:00: later than the first text, not later than the second.
    // Together the two counts pin down day, month and year. If 21 were taken for 1921, for
    // example, the second filter would find the item and count 1 instead of 0.
    const Case cases[] = {
        { "en_GB", "14/05/2021 08:59", "14/05/2021 09:00" },
        { "en_US", "5/14/21 08:59", "5/14/21 09:00" }, // two-digit year: 2021
        { "en_US", "5/14/2021 08:59", "5/14/2021 09:00" }, // the year in full
        { "de_DE", "14.05.21 08:59", "14.05.21 09:00" },
        { "de_DE", "14.05.2021 08:59", "14.05.2021 09:00" },
        { "C", "14 May 2021 08:59", "14 May 2021 09:00" },
    };
    for (const Case& c : cases) {
        // The region reaches the filter through Qt's process-wide default locale, so it has to be
        // set before the two restrictions are parsed.
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        const QString before = QStringLiteral("[LastModificationTime] > '%1'").arg(QLatin1String(c.before));
        const QString at = QStringLiteral("[LastModificationTime] > '%1'").arg(QLatin1String(c.at));
        EXPECT_EQ(inbox()->items()->restrict(before)->count(), 1) << c.locale;
        EXPECT_EQ(inbox()->items()->restrict(at)->count(), 0) << c.locale;
    }
}

TEST_F(FilterTest, userPropertyFilters)
{
    const auto folder = m_session->getDefaultFolder(NameSpace::FolderContacts);
    for (int i = 0; i < 3; ++i) {
        auto item = folder->items()->add();
        item->setSubject(QStringLiteral("contact %1").arg(i));
        // The number is appended to a fixed prefix, giving identities that end in 294, 295 and
        // 296. They differ in their last digit alone.
        item->userProperties()
            ->add(QStringLiteral("StowletID"), UserProperties::Text)
            ->setValue(QStringLiteral("20210514093015%1").arg(294 + i));
        item->userProperties()->add(QStringLiteral("Stamp"), UserProperties::Number)->setValue(100.0 + i);
        item->save();
    }
    // Carries neither property, and must not turn up in the counts below.
    newItem(folder, QStringLiteral("without"));
    const auto items = folder->items();
    EXPECT_EQ(items->restrict(QStringLiteral("[StowletID] = '20210514093015295'"))->count(), 1);
    // The shared prefix finds nothing, because a text property is compared whole and not by its
    // beginning.
    EXPECT_EQ(items->restrict(QStringLiteral("[StowletID] = '20210514093015'"))->count(), 0);
    // The value is quoted although the property is a number: '101' is compared with the stored
    // 101.0.
    EXPECT_EQ(items->restrict(QStringLiteral("[Stamp] = '101'"))->count(), 1);
    EXPECT_EQ(items->restrict(QStringLiteral("[Stamp] >= '101'"))->count(), 2);
    // A name that no item carries is not an error. It selects nothing.
    EXPECT_EQ(items->restrict(QStringLiteral("[Unknown] = 'x'"))->count(), 0);
    // 296 is 294 + 2, the item added last, hence the subject checked below.
    const auto found = items->find(QStringLiteral("[StowletID] = '20210514093015296'"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->subject(), QStringLiteral("contact 2"));
    // Goes on from the find made on this same collection object. There is no second match, so it
    // gives nothing.
    EXPECT_FALSE(items->findNext());
}

TEST_F(FilterTest, restrictionsCombine)
{
    auto a = newItem(inbox(), QStringLiteral("a"));
    newItem(inbox(), QStringLiteral("b"));
    const auto narrowed = inbox()->items()->restrict(QStringLiteral("[LastModificationTime] > '01/01/2000'"));
    EXPECT_EQ(narrowed->count(), 2);
    // Restricting the restricted collection applies both conditions, and leaves one of the two
    // items.
    EXPECT_EQ(narrowed->restrict(QStringLiteral("[Subject] = 'a'"))->count(), 1);
    // Positions start at 1, so this is the first and sole match.
    EXPECT_EQ(narrowed->restrict(QStringLiteral("[Subject] = 'a'"))->item(1)->entryID(), a->entryID());
}

// A filter made from its parts compares the value as it is: quotes, brackets and filter words in
// an identity find exactly the items that carry that identity, never others.
TEST_F(FilterTest, filtersFromPartsCompareValuesAsTheyAre)
{
    const auto folder = m_session->getDefaultFolder(NameSpace::FolderContacts);
    // Each identity would change the meaning of a filter put together as text: it closes the
    // quote, looks like a filter itself, collapses when doubled quotes are undone, or holds the
    // placeholders that QString::arg replaces. The last is plain digits, to be told apart from a
    // number.
    const QStringList identities = {
        QStringLiteral("2021 it's"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("[StowletID] = 'a'"),
        QStringLiteral("a] <> '"),
        QStringLiteral("''"),
        QStringLiteral("%1 %2"),
        QStringLiteral("294"),
    };
    for (const QString& identity : identities) {
        auto item = folder->items()->add();
        item->setSubject(identity);
        item->userProperties()->add(QStringLiteral("StowletID"), UserProperties::Text)->setValue(identity);
        item->save();
    }
    // A number property of the same value is no text match.
    auto numbered = folder->items()->add();
    // Holds 294 as a number. It is added after the identities, so that item(1) of the matches for
    // 294 stays the item with the text and the subject.
    numbered->userProperties()->add(QStringLiteral("StowletID"), UserProperties::Number)->setValue(294.0);
    numbered->save();

    for (const QString& identity : identities) {
        const auto found
            = folder->items()->restrict(Filter::compare(QStringLiteral("StowletID"), QStringLiteral("="), identity));
        // The identity 294 counts two items, the one with the text and the one with the number
        // property. The others count one.
        ASSERT_EQ(found->count(), identity == QLatin1String("294") ? 2 : 1) << identity.toStdString();
        EXPECT_EQ(found->item(1)->subject(), identity);
    }
    // All eight items hold a StowletID that is not empty, so the empty value finds none of them.
    EXPECT_EQ(folder->items()
                  ->restrict(Filter::compare(QStringLiteral("StowletID"), QStringLiteral("="), QString()))
                  ->count(),
        0);
    // A property name with brackets or apostrophes is a name like any other.
    EXPECT_EQ(folder->items()
                  ->restrict(Filter::compare(QStringLiteral("Odd] = 'x"), QStringLiteral("="), QStringLiteral("x")))
                  ->count(),
        0);
    // Built-in properties keep their kinds.
    EXPECT_EQ(
        folder->items()
            ->restrict(Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), QStringLiteral("x' OR '1'='1")))
            ->count(),
        1);
    // Filter::compare checks its parts when it is called: an empty name, an unknown operator and a
    // text that is no date for a date property throw before any folder is involved.
    EXPECT_THROW(Filter::compare(QString(), QStringLiteral("="), QStringLiteral("x")), Error);
    EXPECT_THROW(Filter::compare(QStringLiteral("Subject"), QStringLiteral("LIKE"), QStringLiteral("x")), Error);
    EXPECT_THROW(
        Filter::compare(QStringLiteral("CreationTime"), QStringLiteral(">"), QStringLiteral("no date")), Error);
}

// A text never set compares as the empty text, whether the value is an empty text or none at all.
TEST_F(FilterTest, aTextNeverSetIsTheEmptyText)
{
    const auto folder = inbox();
    const auto never = folder->items()->add();
    never->save();
    // Makes sure that the first item really has a null subject, as opposed to the empty one of the
    // next item. Otherwise the counts would not cover both states.
    ASSERT_TRUE(never->subject().isNull());
    newItem(folder, QStringLiteral(""));
    newItem(folder, QStringLiteral("text"));
    const auto items = folder->items();
    // Finds the unset subject and the empty one. In plain SQL a NULL is not equal to '', so the
    // unset one would drop out and leave 1.
    EXPECT_EQ(items->restrict(QStringLiteral("[Subject] = ''"))->count(), 2);
    EXPECT_EQ(items->restrict(Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), QString()))->count(), 2);
    EXPECT_EQ(
        items->restrict(Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), QStringLiteral("")))->count(),
        2);
    // Seen from the other side, the unset subject does not differ from the empty text, which
    // leaves the item called text.
    EXPECT_EQ(items->restrict(Filter::compare(QStringLiteral("Subject"), QStringLiteral("<>"), QString()))->count(), 1);
}

// A date property compared with a date-time value: to the second, through no text, the "none"
// date standing for items without that date.
TEST_F(FilterTest, dateFiltersFromPartsCompareToTheSecond)
{
    const auto folder = m_session->getDefaultFolder(NameSpace::FolderContacts);
    // The 5 seconds would be lost in a threshold written as hh:mm, so an exact match shows that
    // they are compared too.
    const QDateTime noon(QDate(2024, 3, 31), QTime(12, 0, 5));
    // Two items share a time, one is a second later and one has no creation time, so each operator
    // below has something to find and something to leave out.
    const QList<std::pair<QString, QDateTime>> made = {
        { QStringLiteral("noon"), noon },
        { QStringLiteral("a second later"), noon.addSecs(1) },
        { QStringLiteral("noon too"), noon },
        { QStringLiteral("undated"), QDateTime() },
    };
    for (const auto& [subject, created] : made) {
        auto item = newItem(folder, subject);
        item->overrideTimes(created, noon);
    }
    // Gives the subjects of the matches in the order the folder lists them, so the comparisons
    // below check the order as well as the selection.
    const auto subjects = [&](const QString& op, const QDateTime& value) {
        QStringList found;
        const auto matching = folder->items()->restrict(Filter::compare(QStringLiteral("CreationTime"), op, value));
        for (const auto& item : *matching)
            found << item->subject();
        return found;
    };
    EXPECT_EQ(subjects(QStringLiteral("="), noon), QStringList({ "noon", "noon too" }));
    EXPECT_EQ(subjects(QStringLiteral(">"), noon), QStringList({ "a second later" }));
    EXPECT_EQ(subjects(QStringLiteral("<>"), noon), QStringList({ "a second later", "undated" }));
    EXPECT_EQ(subjects(QStringLiteral("="), QDateTime()), QStringList({ "undated" }));
    // 1 January 4501 at midnight is the "none" date, and finds the same item as a null QDateTime.
    EXPECT_EQ(subjects(QStringLiteral("="), QDateTime(QDate(4501, 1, 1), QTime(0, 0))), QStringList({ "undated" }));
    // Read back, the undated item's creation time finds it again.
    const auto undated = folder->items()->item(4);
    EXPECT_EQ(subjects(QStringLiteral("="), undated->creationTime()), QStringList({ "undated" }));

    // Subject is a text and StowletID is not a built-in date property, so neither takes a
    // date-time value.
    EXPECT_THROW(Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), noon), Error);
    EXPECT_THROW(Filter::compare(QStringLiteral("StowletID"), QStringLiteral("="), noon), Error);
    EXPECT_THROW(Filter::compare(QStringLiteral("CreationTime"), QStringLiteral("LIKE"), noon), Error);
    // No date can be asked for with =, as above, but has no place in an order, so < refuses it.
    EXPECT_THROW(Filter::compare(QStringLiteral("CreationTime"), QStringLiteral("<"), QDateTime()), Error);
}

// Adding a property with addToFolderFields defines it as a field of the item's folder.
TEST_F(FilterTest, userPropertiesBecomeFolderFields)
{
    const auto folder = m_session->getDefaultFolder(NameSpace::FolderContacts);
    EXPECT_TRUE(folder->userFields().isEmpty());
    auto item = folder->items()->add();
    item->userProperties()->add(QStringLiteral("StowletID"), UserProperties::Text, true);
    item->userProperties()->add(QStringLiteral("StowletModStamp"), UserProperties::Number, true);
    item->userProperties()->add(QStringLiteral("Private"), UserProperties::Text, false);
    // The item was never saved and is now deleted, yet its fields stay below: adding the property
    // defines them on the folder at once, whatever becomes of the item.
    item->deleteItem();
    const QMap<QString, int> expected = { { QStringLiteral("StowletID"), UserProperties::Text },
        { QStringLiteral("StowletModStamp"), UserProperties::Number } };
    EXPECT_EQ(folder->userFields(), expected);
    // Fields belong to the one folder, and the inbox has gained none.
    EXPECT_TRUE(inbox()->userFields().isEmpty());
}
