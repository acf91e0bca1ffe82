// The mail search list: entries kept in order of received time whatever order they arrive in, a
// new entry before those of its time, the entries of one time reached alone, and removal of the
// first matching entry only.
#include "engine/stores/SearchList.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The day is a plain number handed to AutomationDate, so a case can state times as 1, 2 or 3 and
// leave the calendar out of it.
SearchItem entry(double day, const QString& subject, const QString& entryID)
{
    return { AutomationDate { day }, subject, entryID };
}

// Walks the list from front to back and keeps only the entry IDs, so a whole order can be compared
// in one expectation.
QStringList order(const SearchList& list)
{
    QStringList ids;
    for (const SearchItem& each : list)
        ids << each.EntryID;
    return ids;
}

TEST(SearchListTest, EntriesTakeTheirPlaceWhateverOrderTheyArriveIn)
{
    struct Case
    {
        const char* name;
        QList<SearchItem> arrivals;
        QStringList expected;
    };
    const QList<Case> cases = {
        { "in time order", { entry(1, "a", "1"), entry(2, "b", "2"), entry(3, "c", "3") }, { "1", "2", "3" } },
        { "newest first", { entry(3, "c", "3"), entry(2, "b", "2"), entry(1, "a", "1") }, { "1", "2", "3" } },
        { "mixed", { entry(2, "b", "2"), entry(5, "e", "5"), entry(1, "a", "1"), entry(4, "d", "4") },
            { "1", "2", "4", "5" } },
        // Among equal times the entry met later stands first.
        { "same time", { entry(2, "x", "first"), entry(1, "a", "early"), entry(2, "y", "second"), entry(3, "z", "late") },
            { "early", "second", "first", "late" } },
    };
    for (const Case& each : cases) {
        // Each case starts from an empty list; entries left from the case before would upset both
        // the order and the size.
        SearchList list;
        for (const SearchItem& arrival : each.arrivals)
            list.insert(arrival);
        EXPECT_EQ(order(list), each.expected) << each.name;
        EXPECT_EQ(list.size(), each.expected.size()) << each.name;
        EXPECT_EQ(list.first().EntryID, each.expected.first()) << each.name;
        EXPECT_EQ(list.last().EntryID, each.expected.last()) << each.name;
    }
}

TEST(SearchListTest, ALookupReachesTheEntriesOfOneTimeOnly)
{
    SearchList list;
    // Every day from 0 to 999 once, in a scrambled order.
    for (int i = 0; i < 1000; ++i) {
        // 7919 and 1000 share no factor, so the remainders repeat only after 1000 steps: 0, 919,
        // 838 and so on. The largest product, 999 * 7919, still fits an int.
        const int day = (i * 7919) % 1000;
        list.insert(entry(day, QStringLiteral("s%1").arg(day), QString::number(day)));
    }
    list.insert(entry(500, QStringLiteral("other"), QStringLiteral("extra")));
    // The pair is a half-open range: last stands one past the final match and is not read.
    const auto [first, last] = list.receivedAt(AutomationDate { 500 });
    QStringList found;
    for (auto each = first; each != last; ++each)
        found << each->EntryID;
    EXPECT_EQ(found, QStringList({ "extra", "500" }));
    // Day 2000 lies beyond the latest entry, 999; a time without entries gives two equal
    // iterators.
    const auto [none, noneEnd] = list.receivedAt(AutomationDate { 2000 });
    EXPECT_EQ(none, noneEnd);
}

TEST(SearchListTest, RemovingTakesTheFirstMatchingEntryOnly)
{
    SearchList list;
    list.insert(entry(1, "a", "1"));
    list.insert(entry(1, "a", "1"));
    // Inserted last at the same time, "b" stands before both "a" entries. All three share one
    // entry ID, so only the subject tells them apart.
    list.insert(entry(1, "b", "1"));
    // This differs from a stored entry in the ID alone, the next in the time alone; neither may
    // match.
    EXPECT_FALSE(list.remove(entry(1, "a", "2")));
    EXPECT_FALSE(list.remove(entry(2, "a", "1")));
    EXPECT_EQ(list.size(), 3);
    EXPECT_TRUE(list.remove(entry(1, "a", "1")));
    EXPECT_EQ(list.size(), 2);
    EXPECT_TRUE(list.remove(entry(1, "a", "1")));
    EXPECT_FALSE(list.remove(entry(1, "a", "1")));
    EXPECT_EQ(order(list), QStringList({ "1" }));
    // "b" stood in front throughout, so the removals above must have compared subjects too.
    EXPECT_EQ(list.first().Subject, QStringLiteral("b"));
    EXPECT_TRUE(list.remove(entry(1, "b", "1")));
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
