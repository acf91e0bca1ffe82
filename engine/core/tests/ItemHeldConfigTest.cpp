// Configuration kept in an item: a saved record reads back whole, and a record that cannot be
// written or read is reported as a failure rather than taken for an empty one.
#include "platform/automation/AutomationBus.h"
#include "platform/runtime/AutomationDateTime.h"
#include "config/ConfigEntry.h"
#include "engine/core/ItemHeldConfig.h"
#include "platform/outlook/ItemText.h"
#include "tests/support/RecordingErrorLog.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "tests/support/PinnedLocale.h"

using namespace qv;

namespace {

// An entry whose configuration text comes out empty, as when the configuration server fails it.
class SilentEntry : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString XML() const { return {}; }
};

// Shared ground for the tests of writing and reading a record: one sample entry, a way to put
// arbitrary text into an item, and a view of the log narrowed to the routines under test. The
// tests compare whole log lines, so the log member is what proves that a failure was reported.
class ItemHeldConfigTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        // The factory builds a new entry on each call, so two entries made through it share no
        // state. That matters when a test checks that the entry read back is not the one saved.
        AutomationBus::instance().registerClass(
            QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return std::make_shared<ConfigEntry>(); });
    }

    // The structure record a period keeps: a few typed keys under a detached entry.
    ConfigEntryRef record()
    {
        const ConfigEntryRef entry = ConfigEntryRef::create();
        // The results of make are dereferenced unchecked, so the dates given here must be valid
        // ones.
        entry.Entry(QStringLiteral("FirstEntry"), true, QStringLiteral("Date"),
            QVariant::fromValue(*AutomationDateTime::make(2004, 1, 1)));
        // The end of the period carries a time of day, 23:59:59, so a date that lost its time on
        // the way through the text would show up in the comparison.
        entry.Entry(QStringLiteral("LastEntry"), true, QStringLiteral("Date"),
            QVariant::fromValue(*AutomationDateTime::make(2004, 3, 31, 23, 59, 59)));
        entry.Entry(QStringLiteral("FolderFormat"), true, QStringLiteral("String"), QStringLiteral("File '@yyyy mmm'"));
        return entry;
    }

    // Writes the text straight into the post instead of going through SaveConfigToItem, so that
    // malformed text, which the writer would not produce, can reach the reader.
    std::shared_ptr<outlook::Item> postWithText(const QString& text)
    {
        auto post = inbox()->items()->add(6);
        outlook::ItemText writer;
        writer.attach(post);
        writer.setText(text);
        post->save();
        return post;
    }

    // Taking the lines also empties the log, lines of other modules included, so each call sees
    // what was logged since the one before. Calling it twice for the same step would give an empty
    // list the second time.
    QStringList utilsLines()
    {
        return m_log->takeLines().filter(QRegularExpression(QStringLiteral("^Stowlet Utils\\.")));
    }

    test::ScopedErrorLog m_log;
    test::PinnedLocale m_locale { "en_GB" };
};

TEST_F(ItemHeldConfigTest, ASavedRecordReadsBackWhole)
{
    const auto root = attach(QStringLiteral("period.pst"));
    auto post = root->items()->add(6);
    const ConfigEntryRef saved = record();
    ASSERT_TRUE(ItemHeldConfig::SaveConfigToItem(post, QStringLiteral("Stowlet Structure"), saved));
    post->save();

    // The name given to SaveConfigToItem ends up as the item's subject, and that is how the record
    // is found again.
    const auto found = root->items()->restrict(QStringLiteral("[Subject] = 'Stowlet Structure'"));
    ASSERT_EQ(found->count(), 1);
    const ConfigEntryRef read = ItemHeldConfig::ExtractConfigFromItem(found->item(1));
    ASSERT_FALSE(read.isNull());
    // A different entry object with the same XML shows that the content came out of the item's
    // text and not from the instance that was saved.
    EXPECT_FALSE(read.isSameEntry(saved));
    EXPECT_EQ(read.XML(), saved.XML());
    // Read as a date and not as text, so the declared content type has to survive as well as the
    // characters.
    EXPECT_EQ(read.GetContent(QStringLiteral("LastEntry")).value<AutomationDate>(),
        *AutomationDateTime::make(2004, 3, 31, 23, 59, 59));
    EXPECT_EQ(read.GetContent(QStringLiteral("FolderFormat")).toString(), QStringLiteral("File '@yyyy mmm'"));
    EXPECT_TRUE(utilsLines().isEmpty());
}

TEST_F(ItemHeldConfigTest, NoRecordIsWrittenWithoutConfigurationText)
{
    auto post = inbox()->items()->add(6);
    // Three refused saves follow: an entry without text, no entry, and no item. Their order must
    // match the indexes into the log lines checked at the end.
    EXPECT_FALSE(ItemHeldConfig::SaveConfigToItem(
        post, QStringLiteral("Subject"), ConfigEntryRef(ObjectHandle(std::make_shared<SilentEntry>()))));
    // The text has to be obtained before the item is touched. If the subject were set first, a
    // failed save would leave an item that a search by subject takes for a record.
    EXPECT_TRUE(post->subject().isEmpty()) << "the item is left as it was";
    EXPECT_TRUE(post->body().isEmpty());
    EXPECT_FALSE(ItemHeldConfig::SaveConfigToItem(post, QStringLiteral("Subject"), ConfigEntryRef()));
    EXPECT_FALSE(ItemHeldConfig::SaveConfigToItem(nullptr, QStringLiteral("Subject"), record()));

    const QStringList lines = utilsLines();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Stowlet Utils.SaveConfigToItem: Unable to produce configuration text (0)"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("(91)"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Stowlet Utils.SaveConfigToItem: "))) << lines[2].toStdString();
}

TEST_F(ItemHeldConfigTest, AnItemWithoutConfigurationTextGivesNoEntry)
{
    // Each text fails in its own way: nothing at all, plain prose, another element name, an
    // element left open, two entries side by side, and two where something precedes the entry. The
    // reader gives the same null entry and the same message for them all.
    const char* texts[] = {
        "",
        "Some notes about this period",
        "<Other Name=\"x\"/>",
        "<ConfigEntry Name=\"Period\" ContentType=\"Collection\">",
        "<ConfigEntry Name=\"a\"/><ConfigEntry Name=\"b\"/>",
        // The server takes the document's first node as the entry: nothing may stand before it.
        "<?xml version=\"1.0\"?>\n<ConfigEntry Name=\"a\" ContentType=\"String\">x</ConfigEntry>",
        "<!-- note --><ConfigEntry Name=\"a\" ContentType=\"String\">x</ConfigEntry>",
    };
    for (const char* text : texts) {
        EXPECT_TRUE(ItemHeldConfig::ExtractConfigFromItem(postWithText(QString::fromUtf8(text))).isNull()) << text;
        EXPECT_EQ(utilsLines(),
            QStringList { QStringLiteral("Stowlet Utils.ExtractConfigFromItem: Item holds no configuration text (0)") })
            << text;
    }
    // For a missing item the test fixes that one line is logged, but not its wording.
    EXPECT_TRUE(ItemHeldConfig::ExtractConfigFromItem(nullptr).isNull());
    EXPECT_EQ(utilsLines().size(), 1);

    const ConfigEntryRef spaced = ItemHeldConfig::ExtractConfigFromItem(
        postWithText(QStringLiteral("\n  <ConfigEntry Name=\"Period\" ContentType=\"String\">x</ConfigEntry>\n")));
    ASSERT_FALSE(spaced.isNull()) << "white space around the entry is no damage";
    EXPECT_EQ(spaced.GetContent().toString(), QStringLiteral("x"));
}

} // namespace

#include "ItemHeldConfigTest.moc"
