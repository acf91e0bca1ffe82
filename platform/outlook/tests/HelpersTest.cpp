/*
 * Checks the two helpers that read items as plain text, ItemText and MailText, against items
 * really saved in a store. Both are first attached to an item and then asked for its text, and
 * attaching or reading throws when the item is missing or of the wrong kind.
 */
#include "platform/outlook/Error.h"
#include "platform/outlook/ItemText.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/MailText.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

using namespace qv::outlook;

class HelpersTest : public OutlookFixture
{
};

// The structure record: subject and text written through the helper, read back after a save.
TEST_F(HelpersTest, itemTextRoundTrip)
{
    const auto root = attach(QStringLiteral("period.pst"));
    // Kind 6 asks for a post instead of the folder's own kind, as the type name checked below
    // confirms.
    auto post = root->items()->add(6);
    ItemText writer;
    writer.attach(post);
    writer.setSubject(QStringLiteral("Stowlet Structure"));
    const QString xml
        = QStringLiteral("<Config>\n  <FirstEntry Type=\"Date\">01 Jan 2004 00:00:00</FirstEntry>\n</Config>\n");
    writer.setText(xml);
    post->save();

    const auto found = root->items()->restrict(QStringLiteral("[Subject] = 'Stowlet Structure'"));
    ASSERT_EQ(found->count(), 1);
    EXPECT_EQ(found->item(1)->typeName(), QStringLiteral("PostItem"));
    ItemText reader;
    reader.attach(found->item(1));
    EXPECT_EQ(reader.text(), xml);
    EXPECT_EQ(reader.subject(), QStringLiteral("Stowlet Structure"));
    // Without an attached item there is no text to give, and the reader throws instead of
    // returning an empty one.
    ItemText empty;
    EXPECT_THROW(empty.text(), Error);
}

// The mail comparison: an unchanged mail and its archived copy read the same text, whatever
// the archive added to the copy.
TEST_F(HelpersTest, mailTextEqualForAMailAndItsArchivedCopy)
{
    const auto archive = attach(QStringLiteral("archive.pst"))->folders()->add(QStringLiteral("Mail"), 6);
    auto mail = std::static_pointer_cast<MailItem>(inbox()->items()->add());
    mail->setSubject(QStringLiteral("Hello"));
    mail->setBody(QStringLiteral("Line one\r\nLine two\n"));
    mail->setReceivedTime(QDateTime(QDate(2021, 5, 14), QTime(9, 30, 15)));
    mail->setImportance(2);
    mail->save();

    auto copy = mail->copy();
    copy->setCategories(QStringLiteral("S:Mail agent"));
    copy->move(archive);

    MailText original;
    original.attach(mail);
    MailText archived;
    // The copy is looked up by the ID it has after the move, since moving it to another store
    // gives it a new one.
    archived.attach(m_session->getItemFromID(copy->entryID(), archive->storeID()));
    EXPECT_EQ(original.text(), archived.text());
    const auto stored = std::static_pointer_cast<MailItem>(m_session->getItemFromID(copy->entryID()));
    EXPECT_EQ(stored->receivedTime(), mail->receivedTime());
    EXPECT_EQ(stored->importance(), 2);

    mail->setBody(QStringLiteral("Line one changed"));
    // The helper was not attached again: it reads the mail when asked, and sees even a body that
    // is not saved yet.
    EXPECT_NE(original.text(), archived.text());

    MailText wrong;
    // A post is refused at attach, before any text is asked for.
    EXPECT_THROW(wrong.attach(newItem(inbox(), QStringLiteral("post"), 6)), Error);
}
