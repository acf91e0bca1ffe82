/*
 * Runs FilingHandler on scripted steps and checks what it does with the copies of an item, family
 * by family. In the table test each row scripts what find, compare, add and remove answer, while
 * the lambdas record the calls, and the records are then held against the row's expected values.
 * The second test writes adds and deletes into one event list, because the table's separate
 * tallies cannot show which of the two came first.
 */
#include "engine/history/FilingHandler.h"

#include "platform/outlook/Item.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace qv::test {
namespace {

    // One-letter names let a row's answers read as a sequence: { O, E } means two copies, the
    // first out of date and the second equivalent.
    constexpr auto E = osCompareItemResults::osEquivalent;
    constexpr auto M = osCompareItemResults::osFileMoreRecent;
    constexpr auto O = osCompareItemResults::osFileOutOfDate;
    constexpr auto X = osCompareItemResults::osError;

    // One filing: the copies found (each with the answer its comparison gives), whether adds and
    // deletes succeed, and what the handler must do.
    struct FilingCase
    {
        const char* name;
        ItemFamily family;
        // The answers by position of the copy; an empty list means the search succeeded and found
        // nothing. A handler may stop early, so later answers can go unused: a contact with { E,
        // E, E } is settled by the first one and expects a single compare.
        std::vector<osCompareItemResults> copies;
        // From here on the members have defaults, so a row may end as soon as the rest match them.
        // "no copy, added" stops after adds = 1 and thereby expects no compares, no deletes, a
        // true result and no message.
        bool findFails = false;
        bool addSucceeds = true;
        // One answer for all deletes of the row. Where it is false, the appointment with { O, O }
        // still expects both deletes to be tried and Updates to be counted, but the result to be
        // false.
        bool removeSucceeds = true;
        // Expected:
        const char* counters = ""; // in the order counted
        // Calls of add, whether or not they succeed: a failed add also expects 1 here, and shows
        // its failure in the missing counter and the false result.
        int adds = 0;
        int compares = 0;
        // In the order of the delete calls, separated by spaces. For an appointment with { O, E, M
        // } it is "0 2": the equivalent copy at position 1 stays.
        const char* removed = ""; // positions of the deleted copies
        // True in the rows where a generic item or note is filed anew beside a more recent copy.
        // It holds even if the add then fails, as the identity is dropped beforehand; with { M, E
        // } nothing is filed anew and it stays false.
        bool identityDropped = false;
        bool result = true;
        const char* message = "";
    };

    // clang-format off
    const FilingCase s_cases[] = {
        // Steps every handler shares.
        { "find fails", ItemFamily::Generic, {}, true, true, true, "", 0, 0, "", false, false, "Null collection returned from FindItem: Subject" },
        { "no copy, added", ItemFamily::Generic, {}, false, true, true, "NewItems", 1 },
        { "no copy, add fails", ItemFamily::Generic, {}, false, false, true, "", 1, 0, "", false, false },
        { "mail, no copy, added", ItemFamily::Mail, {}, false, true, true, "NewItems", 1 },
        { "appointment, no copy, add fails", ItemFamily::Appointment, {}, false, false, true, "", 1, 0, "", false, false },
        { "contact, find fails", ItemFamily::Contact, {}, true, true, true, "", 0, 0, "", false, false, "Null collection returned from FindItem: Subject" },

        // Compare each copy: generic items and notes.
        { "two equivalent copies stay", ItemFamily::Generic, { E, E }, false, true, true, "Duplicates Duplicates", 0, 2 },
        { "a more recent copy stays; filed anew", ItemFamily::Note, { M }, false, true, true, "FileCopiesMoreRecent NewItems", 1, 1, "", true },
        { "two out-of-date copies: one add, both go", ItemFamily::Generic, { O, O }, false, true, true, "Updates Updates", 1, 2, "0 1" },
        { "more recent and out of date: one add", ItemFamily::Note, { M, O }, false, true, true, "FileCopiesMoreRecent NewItems Updates", 1, 2, "1", true },
        { "equivalent and out of date: no add beside the equivalent copy", ItemFamily::Note, { E, O }, false, true, true, "Duplicates Updates", 0, 2, "1" },
        { "out of date and equivalent: no add beside the equivalent copy", ItemFamily::Generic, { O, E }, false, true, true, "Duplicates Updates", 0, 2, "0" },
        { "more recent and equivalent: not filed anew", ItemFamily::Generic, { M, E }, false, true, true, "FileCopiesMoreRecent Duplicates", 0, 2 },
        { "error ends the visit", ItemFamily::Generic, { E, X, O }, false, true, true, "Duplicates", 0, 2, "", false, false, "Comparison Error: Subject" },
        { "error after an out-of-date copy keeps it", ItemFamily::Generic, { O, X }, false, true, true, "", 0, 2, "", false, false, "Comparison Error: Subject" },
        { "failed add keeps the out-of-date copy", ItemFamily::Note, { O }, false, false, true, "", 1, 1, "", false, false },
        { "failed add after a more recent copy", ItemFamily::Generic, { M }, false, false, true, "FileCopiesMoreRecent", 1, 1, "", true, false },

        // Mail.
        { "mail, second equivalent copy goes", ItemFamily::Mail, { E, E }, false, true, true, "Duplicates Duplicates", 0, 2, "1" },
        { "mail, out of date then equivalent", ItemFamily::Mail, { O, E }, false, true, true, "Duplicates Updates", 0, 2, "0" },
        { "mail, equivalent then out of date", ItemFamily::Mail, { E, O }, false, true, true, "Duplicates Updates", 0, 2, "1" },
        { "mail, only out-of-date copies: one add", ItemFamily::Mail, { O, O }, false, true, true, "NewItems Updates Updates", 1, 2, "0 1" },
        { "mail, failed add keeps the copies", ItemFamily::Mail, { O, O }, false, false, true, "", 1, 2, "", false, false },
        { "mail, error keeps the out-of-date copy", ItemFamily::Mail, { O, X }, false, true, true, "", 0, 2, "", false, false, "Comparison Error: Subject" },
        { "mail, a more recent copy is left alone", ItemFamily::Mail, { M }, false, true, true, "", 0, 1 },

        // Replace all copies: appointments and tasks. The add passes over the stores where a copy
        // holds the item; the copies that differ go once it succeeded, every copy after an error.
        { "appointment, its copy holds it", ItemFamily::Appointment, { E }, false, true, true, "Duplicates", 1, 1 },
        { "appointment, the equivalent copies stay, the others go", ItemFamily::Appointment, { O, E, M }, false, true, true, "Updates", 1, 3, "0 2" },
        { "appointment, a delete fails", ItemFamily::Appointment, { O, O }, false, true, false, "Updates", 1, 2, "0 1", false, false },
        { "appointment, failed add keeps the copies", ItemFamily::Appointment, { O, O }, false, false, true, "", 1, 2, "", false, false },
        { "appointment, an error replaces every copy", ItemFamily::Appointment, { E, X, O }, false, true, true, "Updates", 1, 2, "0 1 2" },
        { "task replaced once", ItemFamily::Task, { O, O }, false, true, true, "Updates", 1, 2, "0 1" },
        { "task, failed add keeps the copy", ItemFamily::Task, { O }, false, false, true, "", 1, 1, "", false, false, "Failed to file update for Task: Subject" },

        // Add when any copy differs: contacts and distribution lists; copies never go.
        { "contact, all equivalent", ItemFamily::Contact, { E, E, E }, false, true, true, "Duplicates", 0, 1 },
        { "contact, an earlier version and the equivalent newest", ItemFamily::Contact, { O, E }, false, true, true, "Duplicates", 0, 2 },
        { "contact, every copy differs", ItemFamily::Contact, { O, O }, false, true, true, "NewItems", 1, 2 },
        { "contact, error counts as differing", ItemFamily::Contact, { X }, false, true, true, "NewItems", 1, 1 },
        { "contact, failed add is a failure", ItemFamily::Contact, { O }, false, false, true, "", 1, 1, "", false, false },
        { "distribution list, differs", ItemFamily::DistList, { O, M }, false, true, true, "Updates", 1, 2 },
        { "distribution list, one equivalent", ItemFamily::DistList, { M, E }, false, true, true, "Duplicates", 0, 2 },
        { "distribution list, failed add", ItemFamily::DistList, { O }, false, false, true, "", 1, 1, "", false, false },
    };
    // clang-format on

    TEST(FilingHandlerTest, OutcomesPerHandlerGroup)
    {
        // The items and tallies below are made afresh for each row, so nothing carries over from
        // one case to the next.
        for (const FilingCase& c : s_cases) {
            SCOPED_TRACE(c.name);
            // One distinct item per scripted answer. They are all of the same type, so only the
            // pointer tells them apart, and its position in this list links a copy to its answer
            // and to its place in the expected deletes.
            QList<std::shared_ptr<outlook::Item>> copies;
            for (std::size_t i = 0; i < c.copies.size(); ++i)
                copies.append(outlook::Item::create(QStringLiteral("PostItem")));
            QStringList counted;
            QStringList removed;
            int adds = 0;
            int compares = 0;
            bool identityDropped = false;

            FilingHandler::Steps steps;
            steps.find = [&]() -> FoundItems {
                // A failed search is not an empty one: nullopt must end the filing with a message
                // and no add, whereas an empty list leads to an add.
                if (c.findFails)
                    return std::nullopt;
                return copies;
            };
            steps.compare = [&](const FilingHandler::ItemPtr& copy) {
                ++compares;
                // The lookup relies on the handler passing back an item that find returned. For {
                // O, E } the first item is at position 0 and gets O, the second is at position 1
                // and gets E.
                return c.copies[std::size_t(copies.indexOf(copy))];
            };
            steps.add = [&] {
                ++adds;
                return c.addSucceeds;
            };
            steps.remove = [&](const FilingHandler::ItemPtr& copy) {
                // Recorded before the answer is given, so a delete that fails is listed too.
                removed.append(QString::number(copies.indexOf(copy)));
                return c.removeSucceeds;
            };
            steps.dropIdentity = [&] {
                // The identity goes before the item is filed anew.
                EXPECT_EQ(adds, 0);
                identityDropped = true;
            };
            // Keeps the order of counting. For a generic item with { O, E } the row expects
            // "Duplicates Updates": the out-of-date copy comes first but is counted only after the
            // equivalent one has been seen.
            steps.count = [&](const QString& counter) { counted.append(counter); };
            // The fixed text reappears at the end of the expected messages, as in "Comparison
            // Error: Subject".
            steps.subject = [] { return QStringLiteral("Subject"); };

            const FilingHandler::Outcome outcome = FilingHandler::run(c.family, steps);
            EXPECT_EQ(counted.join(QLatin1Char(' ')).toStdString(), c.counters);
            EXPECT_EQ(adds, c.adds);
            EXPECT_EQ(compares, c.compares);
            // Compared as text, so the same deletes in another order fail as well.
            EXPECT_EQ(removed.join(QLatin1Char(' ')).toStdString(), c.removed);
            EXPECT_EQ(identityDropped, c.identityDropped);
            EXPECT_EQ(outcome.result, c.result);
            EXPECT_EQ(outcome.message.toStdString(), c.message);
        }
    }

    // An out-of-date copy goes only after the add that replaces it has succeeded.
    TEST(FilingHandlerTest, OutOfDateCopiesGoOnlyAfterTheReplacementIsAdded)
    {
        // Contacts and distribution lists are left out, because their copies are never deleted and
        // the expected sequence could not occur.
        for (const ItemFamily family :
            { ItemFamily::Generic, ItemFamily::Note, ItemFamily::Mail, ItemFamily::Appointment, ItemFamily::Task }) {
            SCOPED_TRACE(int(family));
            const auto copy = outlook::Item::create(QStringLiteral("PostItem"));
            // Shared by add and remove, which makes their relative order visible.
            QStringList events;
            FilingHandler::Steps steps;
            steps.find = [&]() -> FoundItems { return QList { copy }; };
            steps.compare = [](const FilingHandler::ItemPtr&) { return O; };
            steps.add = [&] {
                events.append(QStringLiteral("add"));
                // The add has to succeed here; after a failed one the out-of-date copy is kept and
                // no delete would follow.
                return true;
            };
            steps.remove = [&](const FilingHandler::ItemPtr&) {
                events.append(QStringLiteral("delete"));
                return true;
            };
            steps.dropIdentity = [] {};
            steps.count = [](const QString&) {};
            steps.subject = [] { return QString(); };
            EXPECT_TRUE(FilingHandler::run(family, steps).result);
            // The whole list is compared, so a second add or delete fails the test just as a wrong
            // order does.
            EXPECT_EQ(events, (QStringList { QStringLiteral("add"), QStringLiteral("delete") }));
        }
    }

} // namespace
} // namespace qv::test
