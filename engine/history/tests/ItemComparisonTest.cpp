#include "engine/stores/ItemComparison.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/history/History.h"
#include "engine/stores/CopyContent.h"
#include "engine/stores/ItemMarks.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/RecordingErrorLog.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

    using Result = osCompareItemResults;
    using Compare = Result (*)(const std::shared_ptr<outlook::Item>&, const std::shared_ptr<outlook::Item>&);

    // The item's last modification, and its stamp in the pattern "yyyymmddhhmmss".
    const QDateTime s_modified(QDate(2026, 3, 4), QTime(5, 6, 7));
    constexpr double s_stamp = 20260304050607.0;

    class ItemComparisonTest : public OutlookFixture
    {
    protected:
        void SetUp() override
        {
            OutlookFixture::SetUp();
            EngineProcessValues::setModStampPropertyName(QStringLiteral("StowletModStamp"));
            EngineProcessValues::setModStampFormat(QStringLiteral("yyyymmddhhmmss"));
            m_folder = attach(QStringLiteral("period.pst"));
        }
        void TearDown() override
        {
            EngineProcessValues::reset();
            OutlookFixture::TearDown();
        }

        // A saved item of the kind, last modified at s_modified.
        std::shared_ptr<outlook::Item> item(const QString& typeName, const QString& subject = QStringLiteral("Item"))
        {
            auto made = outlook::Item::create(typeName);
            made->attachToFolder(m_folder->store(), m_folder->folderId());
            made->setSubject(subject);
            made->save();
            made->overrideTimes(s_modified.addDays(-1), s_modified);
            return made;
        }

        // A copy of the source that carries the stamp (a note among its own properties) and, unless
        // it is made as copies were before they carried one, the digest of the source's content.
        static std::shared_ptr<outlook::Item> stampedCopy(
            const std::shared_ptr<outlook::Item>& source, double stamp, bool withDigest = true)
        {
            auto copy = source->copy();
            ItemMarks::writeModStamp(*copy, stamp);
            if (withDigest)
                CopyContent::writeDigest(*copy, *CopyContent::digestOf(*source));
            copy->save();
            return copy;
        }
        std::shared_ptr<outlook::Item> stampedCopy(const QString& typeName, double stamp)
        {
            return stampedCopy(item(typeName), stamp);
        }

        // The item as another program leaves it after its change: changed, and its modification
        // time the one given.
        std::shared_ptr<outlook::Item> changedElsewhere(const std::shared_ptr<outlook::Item>& source,
            const std::function<void(outlook::Item&)>& change, const QDateTime& modified = s_modified)
        {
            const auto other = m_session->getItemFromID(source->entryID());
            change(*other);
            other->save();
            other->overrideTimes(other->creationTime(), modified);
            return m_session->getItemFromID(source->entryID());
        }

        ScopedErrorLog log;
        std::shared_ptr<outlook::Folder> m_folder;
    };

    struct StampCase
    {
        const char* routine;
        Compare compare;
        const char* typeName;
    };

    const StampCase s_stampCases[] = {
        { "CompareGenericItemUserProp", &ItemComparison::compareGenericItemUserProp, "PostItem" },
        { "CompareGenericItem", &ItemComparison::compareGenericItem, "JournalItem" },
        { "CompareGenericItem", &ItemComparison::compareGenericItem, "DocumentItem" },
        { "CompareAppointmentItem", &ItemComparison::compareAppointmentItem, "AppointmentItem" },
        { "CompareTaskItem", &ItemComparison::compareTaskItem, "TaskItem" },
        { "CompareContactItem", &ItemComparison::compareContactItem, "ContactItem" },
        { "CompareDistListItem", &ItemComparison::compareDistListItem, "DistListItem" },
        { "CompareNoteItem", &ItemComparison::compareNoteItem, "NoteItem" },
    };

    // Each stamp comparison: a copy that holds the item's content stands for it whatever its stamp
    // (an item whose values went back to those of an earlier copy is that copy's again); one that
    // holds other content is ordered by its stamp against the item's; a copy without a stamp (an
    // imported copy) is an error that nothing logs.
    TEST_F(ItemComparisonTest, StampComparisonsOrderTheCopyByItsStamp)
    {
        for (const StampCase& c : s_stampCases) {
            SCOPED_TRACE(c.routine);
            SCOPED_TRACE(c.typeName);
            const QString type = QString::fromLatin1(c.typeName);
            for (const bool withDigest : { true, false }) {
                SCOPED_TRACE(withDigest ? "copy with its digest" : "copy made before copies carried one");
                const auto source = item(type);
                const auto older = stampedCopy(source, s_stamp - 1, withDigest);
                const auto same = stampedCopy(source, s_stamp, withDigest);
                const auto newer = stampedCopy(source, s_stamp + 1, withDigest);
                for (const auto& copy : { older, same, newer })
                    EXPECT_EQ(c.compare(source, copy), Result::osEquivalent);
                const auto edited = changedElsewhere(
                    source, [](outlook::Item& changed) { changed.setBody(QStringLiteral("edited")); });
                EXPECT_EQ(c.compare(edited, older), Result::osFileOutOfDate);
                EXPECT_EQ(c.compare(edited, same), Result::osFileOutOfDate);
                EXPECT_EQ(c.compare(edited, newer), Result::osFileMoreRecent);
            }
            EXPECT_EQ(c.compare(item(type), item(type)), Result::osError);
            EXPECT_TRUE(log->takeLines().isEmpty());
        }
    }

    // A second is coarser than the edits it must tell apart: another program's edit in the second
    // of the copy's stamp, or one that keeps the item's time, leaves the stamps equal. The copy is
    // then equivalent only while it holds what the item holds; an item whose time was set back
    // below the copy's stamp still reads as older than its copy.
    TEST_F(ItemComparisonTest, EqualStampsAreEquivalentOnlyWhileTheCopyHoldsTheItemsContent)
    {
        const struct
        {
            const char* change;
            std::function<void(outlook::Item&)> make;
        } changes[] = {
            { "body", [](outlook::Item& changed) { changed.setBody(QStringLiteral("edited")); } },
            { "subject", [](outlook::Item& changed) { changed.setSubject(QStringLiteral("Edited")); } },
            { "categories", [](outlook::Item& changed) { changed.setCategories(QStringLiteral("Red")); } },
            { "user property",
                [](outlook::Item& changed) {
                    ItemMarks::propertiesOf(changed)
                        ->add(QStringLiteral("Own"), outlook::UserProperties::Text)
                        ->setValue(QStringLiteral("x"));
                } },
        };
        for (const StampCase& c : s_stampCases) {
            SCOPED_TRACE(c.typeName);
            for (const bool withDigest : { true, false }) {
                SCOPED_TRACE(withDigest ? "copy with its digest" : "copy made before copies carried one");
                for (const auto& change : changes) {
                    SCOPED_TRACE(change.change);
                    const auto source = item(QString::fromLatin1(c.typeName));
                    const auto copy = stampedCopy(source, s_stamp, withDigest);
                    ASSERT_EQ(c.compare(source, copy), Result::osEquivalent);
                    EXPECT_EQ(c.compare(changedElsewhere(source, change.make), copy), Result::osFileOutOfDate);
                    EXPECT_EQ(c.compare(changedElsewhere(source, change.make, s_modified.addSecs(-1)), copy),
                        Result::osFileMoreRecent);
                }
            }
        }
        EXPECT_TRUE(log->takeLines().isEmpty());
    }

    // A copy made before copies carried a digest is compared by content, but for what the road
    // into the store changed on it: the agent's category added, an appointment's reminder off, a
    // completed recurring task's series cleared.
    TEST_F(ItemComparisonTest, ACopyWithoutADigestIsComparedByWhatItCarriesOfTheItem)
    {
        const auto post = item(QStringLiteral("PostItem"));
        post->setCategories(QStringLiteral("Red, Blue"));
        post->save();
        post->overrideTimes(post->creationTime(), s_modified);
        auto copy = stampedCopy(post, s_stamp, false);
        copy->setCategories(QStringLiteral("Red, Blue, S:Agent"));
        copy->save();
        EXPECT_EQ(ItemComparison::compareGenericItem(post, copy), Result::osEquivalent);
        copy->setCategories(QStringLiteral("Red, S:Agent"));
        copy->save();
        EXPECT_EQ(ItemComparison::compareGenericItem(post, copy), Result::osFileOutOfDate);

        const auto appointment
            = std::static_pointer_cast<outlook::AppointmentItem>(item(QStringLiteral("AppointmentItem")));
        appointment->setReminderSet(true);
        appointment->save();
        appointment->overrideTimes(appointment->creationTime(), s_modified);
        copy = stampedCopy(appointment, s_stamp, false);
        std::static_pointer_cast<outlook::AppointmentItem>(copy)->setReminderSet(false);
        copy->save();
        EXPECT_EQ(ItemComparison::compareAppointmentItem(appointment, copy), Result::osEquivalent);

        const auto task = std::static_pointer_cast<outlook::TaskItem>(item(QStringLiteral("TaskItem")));
        task->setComplete(true);
        task->getRecurrencePattern()->setPatternEndDate(s_modified);
        task->save();
        task->overrideTimes(task->creationTime(), s_modified);
        copy = stampedCopy(task, s_stamp, false);
        std::static_pointer_cast<outlook::TaskItem>(copy)->clearRecurrencePattern();
        copy->save();
        EXPECT_EQ(ItemComparison::compareTaskItem(task, copy), Result::osEquivalent);
        EXPECT_TRUE(log->takeLines().isEmpty());
    }

    TEST_F(ItemComparisonTest, AModifiedItemMakesItsCopyOutOfDate)
    {
        const auto source = item(QStringLiteral("PostItem"));
        const auto copy = stampedCopy(source, s_stamp);
        ASSERT_EQ(ItemComparison::compareGenericItem(source, copy), Result::osEquivalent);
        source->setBody(QStringLiteral("changed"));
        source->save();
        EXPECT_EQ(ItemComparison::compareGenericItem(source, copy), Result::osFileOutOfDate);
    }

    // A note keeps its stamp among its own properties; a stamp looked up as a user property of a
    // note is missing, which is no failure.
    TEST_F(ItemComparisonTest, ANoteStampIsReadOnlyFromTheNotesOwnProperties)
    {
        const auto note = item(QStringLiteral("NoteItem"));
        const auto copy = stampedCopy(note, s_stamp);
        EXPECT_EQ(ItemComparison::compareNoteItem(note, copy), Result::osEquivalent);
        EXPECT_EQ(ItemComparison::compareGenericItemUserProp(note, copy), Result::osError);
        EXPECT_TRUE(log->takeLines().isEmpty());
    }

    // The kinds that carry no stamp are compared by content: a copy holds the item while it holds
    // its values (its categories the item's but for the archive's mark), user properties and
    // attachments. A mail's copy never carries its flag or read state: they are no part of it.
    TEST_F(ItemComparisonTest, KindsWithoutAStampAreComparedByContent)
    {
        // Each change as another program makes it in the item's row.
        const auto inProps = [](const char* name, const char* value) {
            return QStringLiteral("props = json_set(CASE WHEN props IS NULL OR props = '' THEN '{}' ELSE props END,"
                                  " '$.%1', json('%2'))")
                .arg(QLatin1String(name), QLatin1String(value));
        };
        const struct
        {
            const char* change;
            QString set;
            bool ofAMail;
        } changes[] = {
            { "body", QStringLiteral("body = 'edited'"), true },
            { "categories", QStringLiteral("categories = 'Red'"), true },
            { "importance", inProps("Importance", "2"), true },
            { "another value", inProps("Sensitivity", "2"), true },
            { "user property",
                QStringLiteral("subject = subject; INSERT INTO user_properties(item_id, position, name, type, value)"
                               " SELECT id, 1, 'Own', 1, 'x' FROM items WHERE entry_id = ?1"),
                true },
            { "attachment",
                QStringLiteral("subject = subject; INSERT INTO attachments(item_id, position, file_name, data)"
                               " SELECT id, 1, 'a.txt', x'41' FROM items WHERE entry_id = ?1"),
                true },
            { "flag", inProps("FlagStatus", "2"), false },
            { "read state", inProps("UnRead", "true"), false },
        };
        const auto changedInItsRow = [&](const std::shared_ptr<outlook::Item>& source, const QString& set) {
            // The update, and the insert that may follow it, of the same item.
            const QStringList statements = set.split(QLatin1Char(';'));
            m_folder->store()->exec(QStringLiteral("UPDATE items SET %1 WHERE entry_id = ?1").arg(statements.first()),
                { source->entryID() });
            if (statements.size() > 1)
                m_folder->store()->exec(statements.at(1), { source->entryID() });
            return m_session->getItemFromID(source->entryID());
        };
        for (const char* typeName : { "MailItem", "ReportItem", "MeetingItem", "TaskRequestItem",
                 "TaskRequestAcceptedItem", "TaskRequestDeclineItem", "TaskRequestUpdateItem" }) {
            SCOPED_TRACE(typeName);
            const QString type = QString::fromLatin1(typeName);
            const bool mail = type == QLatin1String("MailItem");
            const Compare compare = mail ? &ItemComparison::compareMailItem : &ItemComparison::compareGenericItem;
            for (const auto& change : changes) {
                SCOPED_TRACE(change.change);
                const auto source = item(type);
                const auto copy = source->copy();
                copy->setCategories(QStringLiteral("S:Agent"));
                copy->save();
                ASSERT_EQ(compare(source, copy), Result::osEquivalent);
                EXPECT_EQ(compare(changedInItsRow(source, change.set), copy),
                    mail && !change.ofAMail ? Result::osEquivalent : Result::osFileOutOfDate);
            }
        }
        EXPECT_TRUE(log->takeLines().isEmpty());
    }

    // A contact, distribution list or note comparison is made through the item's own kind.
    TEST_F(ItemComparisonTest, AnItemOfAnotherKindIsAFailureOfTheTypedComparisons)
    {
        const struct
        {
            const char* routine;
            Compare compare;
        } cases[] = {
            { "CompareContactItem", &ItemComparison::compareContactItem },
            { "CompareDistListItem", &ItemComparison::compareDistListItem },
            { "CompareNoteItem", &ItemComparison::compareNoteItem },
            { "CompareMailItem", &ItemComparison::compareMailItem },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.routine);
            EXPECT_EQ(c.compare(item(QStringLiteral("PostItem")), stampedCopy(QStringLiteral("PostItem"), s_stamp)),
                Result::osError);
            const QStringList lines = log->takeLines();
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines.first().contains(QString::fromLatin1(c.routine))) << lines.first().toStdString();
        }
    }

    // The comparison a table row names is made by its own member: a missing item is logged under
    // the member's name; no comparison answers equivalent unlogged.
    TEST_F(ItemComparisonTest, EachComparisonOfTheTableIsMadeByItsOwnMember)
    {
        using C = CopyComparison;
        const struct
        {
            CopyComparison comparison;
            const char* routine;
            Result result;
        } cases[] = {
            { C::None, "", Result::osEquivalent },
            { C::Generic, "CompareGenericItem", Result::osError },
            { C::Mail, "CompareMailItem", Result::osError },
            { C::Appointment, "CompareAppointmentItem", Result::osError },
            { C::Task, "CompareTaskItem", Result::osError },
            { C::Contact, "CompareContactItem", Result::osError },
            { C::DistList, "CompareDistListItem", Result::osError },
            { C::Note, "CompareNoteItem", Result::osError },
        };
        const auto copy = stampedCopy(QStringLiteral("PostItem"), s_stamp);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.routine);
            EXPECT_EQ(ItemComparison::compare(c.comparison, nullptr, copy), c.result);
            const QStringList lines = log->takeLines();
            if (*c.routine == '\0') {
                EXPECT_TRUE(lines.isEmpty());
                continue;
            }
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines.first().contains(QLatin1String(c.routine) + QLatin1Char(':')))
                << lines.first().toStdString();
        }
    }

    // With a separator in the pattern the stamp is the number before it: only the year counts here.
    TEST_F(ItemComparisonTest, AStampPatternWithASeparatorComparesOnlyItsLeadingNumber)
    {
        EngineProcessValues::setModStampFormat(QStringLiteral("yyyy-mm"));
        EXPECT_EQ(ItemComparison::stampOf(*AutomationDateTime::make(2026, 3, 4)), 2026.0);
        const auto source = item(QStringLiteral("PostItem"));
        EXPECT_EQ(ItemComparison::compareGenericItem(source, stampedCopy(source, 2026)), Result::osEquivalent);
    }

    struct CategoriesCase
    {
        const char* item;
        const char* copy;
        bool contained;
    };

    TEST(CompareCategoriesTest, TheItemsCategoriesMustAllBeOnTheCopy)
    {
        const CategoriesCase cases[] = {
            { "", "", true },
            { "", "A, B", true },
            { "A, B", "B,A,S:Mail", true },
            { "A,B", "  B ,  A  ", true },
            { "A, C", "B,A,S:Mail", false },
            { "a", "A", false },
            { "A", "", false },
            // Empty pieces take part like others.
            { "A,,B", "A,B", false },
            { "A,,B", "A, ,B", true },
            // Only spaces are trimmed.
            { "\tA", "A", false },
        };
        for (const CategoriesCase& c : cases) {
            SCOPED_TRACE(std::string(c.item) + " | " + c.copy);
            EXPECT_EQ(ItemComparison::compareCategories(QString::fromLatin1(c.item), QString::fromLatin1(c.copy)),
                c.contained);
        }
    }

    struct MailCase
    {
        const char* name;
        std::function<void(outlook::Item& item, outlook::Item& copy)> change;
        Result expected;
    };

    // A mail and its copy: the same categories but for the archive's mark on the copy, the same
    // importance and the same text.
    TEST_F(ItemComparisonTest, AMailCopyMatchesOnCategoriesImportanceAndText)
    {
        const MailCase cases[] = {
            { "unchanged", [](outlook::Item&, outlook::Item&) {}, Result::osEquivalent },
            { "copy carries the agent's category",
                [](outlook::Item& item, outlook::Item& copy) {
                    item.setCategories(QStringLiteral("Red, Blue"));
                    copy.setCategories(QStringLiteral("Blue,Red,S:Mail"));
                },
                Result::osEquivalent },
            { "a category missing on the copy",
                [](outlook::Item& item, outlook::Item& copy) {
                    item.setCategories(QStringLiteral("Red, Green"));
                    copy.setCategories(QStringLiteral("Blue,Red,S:Mail"));
                },
                Result::osFileOutOfDate },
            { "a category the item lost still on the copy",
                [](outlook::Item& item, outlook::Item& copy) {
                    item.setCategories(QStringLiteral("Red"));
                    copy.setCategories(QStringLiteral("Red, Blue, S:Mail"));
                },
                Result::osFileOutOfDate },
            { "every category the item had removed",
                [](outlook::Item& item, outlook::Item& copy) {
                    item.setCategories(QString());
                    copy.setCategories(QStringLiteral("Blue, S:Mail"));
                },
                Result::osFileOutOfDate },
            { "categories emptied, the copy carrying only the archive's mark",
                [](outlook::Item& item, outlook::Item& copy) {
                    item.setCategories(QStringLiteral(""));
                    copy.setCategories(QStringLiteral("S:Mail"));
                },
                Result::osEquivalent },
            // The archive's mark is the one the filing added last: any other is the person's.
            { "categories emptied, the copy carrying a person's S: category beside the archive's mark",
                [](outlook::Item& item, outlook::Item& copy) {
                    item.setCategories(QStringLiteral(""));
                    copy.setCategories(QStringLiteral("S:Other, S:Mail"));
                },
                Result::osFileOutOfDate },
            { "a mark of the archive the item carries itself",
                [](outlook::Item& item, outlook::Item& copy) {
                    item.setCategories(QStringLiteral("S:Mail, Red"));
                    copy.setCategories(QStringLiteral("Red, S:Mail"));
                },
                Result::osEquivalent },
            { "importance differs", [](outlook::Item& item, outlook::Item&) { item.setImportance(2); },
                Result::osFileOutOfDate },
            { "text differs in letter case only",
                [](outlook::Item& item, outlook::Item&) { item.setBody(QStringLiteral("HELLO")); },
                Result::osFileOutOfDate },
            // A newer item is still never older than its copy.
            { "copy carries a later stamp",
                [](outlook::Item&, outlook::Item& copy) {
                    copy.userProperties()
                        ->add(QStringLiteral("StowletModStamp"), outlook::UserProperties::Number, false)
                        ->setValue(s_stamp + 100);
                },
                Result::osEquivalent },
        };
        for (const MailCase& c : cases) {
            SCOPED_TRACE(c.name);
            const auto mail = item(QStringLiteral("MailItem"));
            mail->setBody(QStringLiteral("hello"));
            mail->save();
            const auto copy = mail->copy();
            c.change(*mail, *copy);
            EXPECT_EQ(ItemComparison::compareMailItem(mail, copy), c.expected);
        }
        EXPECT_TRUE(log->takeLines().isEmpty());
    }

    // The automation members take the items in variants; a value that holds no item is logged
    // under the member and answers osError.
    TEST_F(ItemComparisonTest, TheHistoryMembersAnswerTheResultAsAWholeNumber)
    {
        auto history = std::make_shared<History>();
        QVariant post = OutlookItemVariant::wrap(item(QStringLiteral("PostItem")));
        // A copy of other content, stamped after the item.
        const auto other = item(QStringLiteral("PostItem"));
        other->setBody(QStringLiteral("other"));
        other->save();
        QVariant copy = OutlookItemVariant::wrap(stampedCopy(other, s_stamp + 1));
        EXPECT_EQ(history->CompareGenericItem(post, copy).toInt(), int(Result::osFileMoreRecent));
        EXPECT_EQ(history->CompareGenericItemNoProp(post, copy), qint32(Result::osEquivalent));
        EXPECT_EQ(history->CompareGenMessageItem(post, copy), qint32(Result::osEquivalent));
        QVariant notAnItem = QStringLiteral("text");
        EXPECT_EQ(history->CompareContactItem(notAnItem, copy).toInt(), int(Result::osError));
        const QStringList lines = log->takeLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains(QStringLiteral("CompareContactItem"))) << lines.first().toStdString();
        history->Delete();
    }

} // namespace
} // namespace qv::test
