/*
 * Checks how FolderSurvey::kindOf sorts a folder from its type and path alone, by running one
 * table of cases through a single loop, with no mail store needed.
 */
#include "controlpanel/importwizard/FolderSurvey.h"

#include <gtest/gtest.h>

using qv::FolderSurvey;
using Kind = FolderSurvey::Kind;

// The kind of a folder by its type and its whole path: "INBOX" before "SENTITEMS" before
// "DELETEDITEMS", any letter case and any white space, the store's name included.
TEST(FolderSurveyTest, KindOfAFolder)
{
    struct Case
    {
        const char* type;
        const char* path;
        // Empty where the type is not a known one; the type is matched with its letter case, so
        // "mail and post" gives no kind even for an Inbox path.
        std::optional<Kind> kind;
    };
    // The path decides only within "Mail and Post": a Calendar below the Inbox stays Calendar.
    // "sent \t items" loses its space and tab and matches, while the hyphen in "Sent-Items" stays
    // and leaves it as other mail.
    const QList<Case> cases {
        { "Mail and Post", "\\\\Mailbox\\Inbox", Kind::Inbox },
        { "Mail and Post", "\\\\Mailbox\\Inbox\\Projects", Kind::Inbox },
        { "Mail and Post", "\\\\Mailbox\\Inbox\\Sent Items", Kind::Inbox },
        { "Mail and Post", "\\\\My inbox store\\Archive", Kind::Inbox },
        { "Mail and Post", "\\\\Mailbox\\sent \t items", Kind::SentItems },
        { "Mail and Post", "\\\\Mailbox\\Sent-Items", Kind::OtherMailAndPost },
        { "Mail and Post", "\\\\Mailbox\\Deleted Items\\Old", Kind::DeletedItems },
        { "Mail and Post", "\\\\Mailbox\\Drafts", Kind::OtherMailAndPost },
        { "Calendar", "\\\\Mailbox\\Inbox\\Dates", Kind::Calendar },
        { "Contacts", "\\\\Mailbox\\Contacts", Kind::Contacts },
        { "Tasks", "\\\\Mailbox\\Tasks", Kind::Tasks },
        { "Journal", "\\\\Mailbox\\Journal", Kind::Journal },
        { "Notes", "\\\\Mailbox\\Notes", Kind::Notes },
        { "", "\\\\Mailbox\\Inbox", std::nullopt },
        { "mail and post", "\\\\Mailbox\\Inbox", std::nullopt },
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(FolderSurvey::kindOf(QString::fromUtf8(c.type), QString::fromUtf8(c.path)), c.kind) << c.path;
}
