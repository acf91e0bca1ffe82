// Configuration backups: which names count and the moment they encode, the display date, making a
// backup, deleting one, and the failures that are logged instead of raised.
#include "platform/runtime/AutomationDateTime.h"
#include "engine/core/BackupConfigFile.h"
#include "engine/core/tests/BackupFixture.h"
#include "interfaces/ConfigClient.h"
#include "platform/runtime/DatePattern.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/UsualUmask.h"

#include <QFile>
#include <QFileInfo>

using namespace qv;
using qv::test::at;
using qv::test::BackupFixture;

namespace {

// Gives each test its own unbound object. The base is constructed before m_file and destroyed
// after it, so the fixture's members outlive the object.
class BackupConfigFileTest : public BackupFixture
{
protected:
    std::shared_ptr<BackupConfigFile> m_file = std::make_shared<BackupConfigFile>();
};

struct NameCase
{
    const char* name;
    const char* date; // ISO text of the encoded moment, or "0" when the name is no backup's
};

TEST_F(BackupConfigFileTest, OnlyDatedNamesOfTheConfigurationFileCountAndGiveTheirMoment)
{
    // Month 13 of 2024 carries into January 2025, day 0 of March falls back to 29 February, and
    // hour 24 is the next midnight. Several rejected names, such as the one starting with x, have
    // the full 26 characters, so a check of the length alone would let them through.
    const NameCase cases[] = {
        { "20240131-235959-Config.xml", "2024-01-31T23:59:59" },
        { "20240131-235959-CONFIG.XML", "2024-01-31T23:59:59" },
        // Fields compose with carry.
        { "20241301-000000-Config.xml", "2025-01-01T00:00:00" },
        { "20240300-000000-Config.xml", "2024-02-29T00:00:00" },
        { "20240131-240000-Config.xml", "2024-02-01T00:00:00" },
        { "20240131-235959-Config.xml.bak", "0" },
        { "2024131-235959-Config.xml", "0" },
        { "Config.xml", "0" },
        { "20240131-235959-Other.xml", "0" },
        { "x20240131-23595-Config.xml", "0" },
        // Digits where the pattern has letters, hyphens where it has hyphens: other files with a
        // name of the right length are not taken for backups.
        { "abcdefghijklmnopConfig.xml", "0" },
        { "2024013a-235959-Config.xml", "0" },
        { "20240131_235959-Config.xml", "0" },
        { "20240131-235959+Config.xml", "0" },
        { "2024-131-235959-Config.xml", "0" },
        // The zero date-time is no backup's moment.
        { "18991230-000000-Config.xml", "0" },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for every case, so that a name accepted earlier cannot show through in a
        // rejected one.
        auto file = std::make_shared<BackupConfigFile>();
        const bool counts = QString::fromLatin1(c.date) != QLatin1String("0");
        EXPECT_EQ(file->SetFile(path(QString::fromLatin1(c.name))), counts);
        // An unbound object answers the zero date, which isoText gives as "0"; the table uses the
        // same text for names that do not count.
        EXPECT_EQ(test::isoText(file->FileDate()), QString::fromLatin1(c.date));
        EXPECT_EQ(file->FileName(), counts ? QString::fromLatin1(c.name) : QString());
        EXPECT_EQ(file->filePath(), counts ? path(QString::fromLatin1(c.name)) : QString());
    }
    // A name that does not match is an ordinary answer, not a failure, so nothing is logged.
    EXPECT_EQ(m_log->lines(), QStringList());
}

TEST_F(BackupConfigFileTest, ConstantsFollowTheConnectorsFileName)
{
    EXPECT_EQ(m_file->FileDateFormat(), QStringLiteral("yyyyMMdd-hhmmss-"));
    EXPECT_EQ(m_file->ConfigName(), QStringLiteral("Config.xml"));
    // The dated prefix takes 16 characters and "Config.xml" 10, which makes 26; with
    // "Settings.xml" of 12 below it is 28.
    EXPECT_EQ(m_file->BackupConfigFileNameLength(), 26);

    ASSERT_TRUE(m_file->SetFile(path(QStringLiteral("20240131-235959-Config.xml"))));
    // The name changes after the object was bound: the bound file no longer matches it, so its
    // date falls back to zero.
    m_connector->fileName = QStringLiteral("Settings.xml");
    EXPECT_EQ(m_file->BackupConfigFileNameLength(), 28);
    EXPECT_EQ(m_file->FileDate(), AutomationDate {}) << "read afresh from the connector";
}

TEST_F(BackupConfigFileTest, AnUnboundObjectShowsTheZeroDate)
{
    // The display text follows the regional settings, so the locale is fixed before the exact
    // wording is compared.
    test::PinnedLocale locale("en_US");
    EXPECT_EQ(m_file->FileName(), QString());
    EXPECT_EQ(m_file->FileDate(), AutomationDate {});
    EXPECT_EQ(m_file->DisplayDate(), QStringLiteral("Saturday, December 30, 1899 12:00:00 AM"));
}

TEST_F(BackupConfigFileTest, DisplayDateIsTheRegionalLongDateAndLongTime)
{
    test::PinnedLocale locale("en_US");
    ASSERT_TRUE(m_file->SetFile(path(QStringLiteral("20240131-235959-Config.xml"))));
    EXPECT_EQ(m_file->DisplayDate(), QStringLiteral("Wednesday, January 31, 2024 11:59:59 PM"));
}

TEST_F(BackupConfigFileTest, WithoutAConnectorNoNameCountsAndTheFailureIsLogged)
{
    // The configuration root stays attached but the connector handle is empty, so reading the file
    // name fails and no name can match.
    ConfigClient::attachTo(m_root->handle(), ObjectHandle());
    EXPECT_FALSE(m_file->SetFile(path(QStringLiteral("20240131-235959-Config.xml"))));
    EXPECT_EQ(m_file->ConfigName(), QString());
    // Looks for the line among the others instead of comparing the whole log, since the test does
    // not fix how often the failure is noted.
    EXPECT_TRUE(m_log->lines().contains(
        QStringLiteral("Stowlet BackupConfogFile.ConfigName: Object variable or With block variable not set (91)")));
}

TEST_F(BackupConfigFileTest, ANameThatCannotBeReadLeavesTheObjectUnbound)
{
    // Bound first, so that the empty name afterwards is seen to drop an existing binding.
    ASSERT_TRUE(m_file->SetFile(path(QStringLiteral("20240131-235959-Config.xml"))));
    EXPECT_FALSE(m_file->SetFile(QString()));
    EXPECT_EQ(m_file->FileName(), QString());
    EXPECT_EQ(m_log->takeLines(),
        QStringList {
            QStringLiteral("Stowlet BackupConfogFile.SetFile: Object variable or With block variable not set (91)") });
}

TEST_F(BackupConfigFileTest, BackupCopiesTheFileUnderTheNameOfThisMomentAndBindsIt)
{
    const QString live = makeFile(QStringLiteral("live/Config.xml"), "<config/>");
    const QString folder = makeFolder(QStringLiteral("backups"));
    // Compared in whole seconds because the file name holds no milliseconds: a backup made at
    // 12:00:00.700 reads back as 12:00:00, which would lie before a start taken to the
    // millisecond.
    const qint64 before = AutomationDateTime::toLinearMsecs(AutomationDateTime::now()) / 1000;

    ASSERT_TRUE(m_file->Backup(live, folder));

    const qint64 after = AutomationDateTime::toLinearMsecs(AutomationDateTime::now()) / 1000;
    const qint64 made = AutomationDateTime::toLinearMsecs(m_file->FileDate()) / 1000;
    EXPECT_GE(made, before);
    EXPECT_LE(made, after);
    // In this pattern "mm" after the year is the month and after the hour the minutes. The name
    // must be exactly what the object's own date formats to.
    EXPECT_EQ(
        m_file->FileName(), DatePattern::format(m_file->FileDate(), QStringLiteral("yyyymmdd-hhmmss-")) + "Config.xml");
    EXPECT_EQ(names(QStringLiteral("backups")), QStringList { m_file->FileName() });
    EXPECT_EQ(content(QStringLiteral("backups/") + m_file->FileName()), "<config/>");
    EXPECT_EQ(m_log->lines(), QStringList());
}

// A backup of the configuration holds the user's settings: readable by its owner only under the
// usual umask.
TEST_F(BackupConfigFileTest, ABackupIsReadableByItsOwnerOnly)
{
    const test::UsualUmask umask;
    const QString live = makeFile(QStringLiteral("live/Config.xml"), "<config/>");
    // The source is readable by group and others, so a copy that merely took over its permissions
    // would fail the check below.
    ASSERT_TRUE(QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(m_file->Backup(live, makeFolder(QStringLiteral("backups"))));
    EXPECT_EQ(test::othersAccess(path(QStringLiteral("backups/") + m_file->FileName())), 0);
}

TEST_F(BackupConfigFileTest, BackupReplacesACopyOfTheSameSecond)
{
    const QString live = makeFile(QStringLiteral("live/Config.xml"), "new");
    makeFolder(QStringLiteral("backups"));
    // Copies already made in this second and the next ones: the backup lands on one of them.
    const qint64 now = AutomationDateTime::toLinearMsecs(AutomationDateTime::now());
    // The clock may move on before the backup is made, so names for three seconds are prepared:
    // from 12:00:00 they cover 12:00:00 to 12:00:02.
    QStringList earlier;
    for (int second = 0; second < 3; ++second) {
        const AutomationDate moment = AutomationDateTime::fromLinearMsecs(now + second * 1000);
        earlier << DatePattern::format(moment, BackupConfigFile::fileDateFormat) + "Config.xml";
        makeFile(QStringLiteral("backups/") + earlier.last(), "old");
    }

    ASSERT_TRUE(m_file->Backup(live, path(QStringLiteral("backups"))));
    // Guards the premise: on a machine so slow that the backup falls after the prepared seconds,
    // nothing would have been replaced and the checks below would mean nothing.
    ASSERT_TRUE(earlier.contains(m_file->FileName()));
    EXPECT_EQ(content(QStringLiteral("backups/") + m_file->FileName()), "new");
    EXPECT_EQ(names(QStringLiteral("backups")), earlier) << "replaced, with no other file beside it";
}

TEST_F(BackupConfigFileTest, BackupOfAnotherFileCopiesItButDoesNotCount)
{
    const QString other = makeFile(QStringLiteral("live/Notes.txt"), "notes");
    makeFolder(QStringLiteral("backups"));
    // The copy is made, but its name does not end in the configuration's file name, so the object
    // stays unbound and the answer is false.
    EXPECT_FALSE(m_file->Backup(other, path(QStringLiteral("backups"))));
    EXPECT_EQ(m_file->FileName(), QString());
    // The unbound object cannot tell the copy's name, so it is taken from the folder.
    const QStringList made = names(QStringLiteral("backups"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first().endsWith(QLatin1String("-Notes.txt")));
    // 16 characters of dated prefix and 9 of "Notes.txt".
    EXPECT_EQ(made.first().size(), 25);
}

TEST_F(BackupConfigFileTest, AFailedBackupAnswersFalseAndUnbindsEvenABoundObject)
{
    const QString live = makeFile(QStringLiteral("live/Config.xml"), "<config/>");
    ASSERT_TRUE(m_file->SetFile(path(QStringLiteral("20240131-235959-Config.xml"))));

    // The source exists and only the target folder is missing, which gives error 76; the earlier
    // binding must be gone as well.
    EXPECT_FALSE(m_file->Backup(live, path(QStringLiteral("missing"))));
    EXPECT_EQ(m_file->FileName(), QString());
    EXPECT_EQ(m_log->takeLines(),
        QStringList {
            QStringLiteral("Stowlet BackupConfogFile.Backup: Path not found: %1 (76)").arg(path("missing")) });

    // Now the folder exists and the source is missing, which gives error 53 instead.
    EXPECT_FALSE(m_file->Backup(path(QStringLiteral("live/Gone.xml")), path(QStringLiteral("live"))));
    EXPECT_EQ(m_log->takeLines(),
        QStringList {
            QStringLiteral("Stowlet BackupConfogFile.Backup: File not found: %1 (53)").arg(path("live/Gone.xml")) });
}

TEST_F(BackupConfigFileTest, DeleteRemovesTheBoundFileEvenReadOnlyAndOnlyOnce)
{
    const QString backup = makeFile(QStringLiteral("backups/20240131-235959-Config.xml"), "old");
    const QString other = makeFile(QStringLiteral("backups/Config.xml"), "live");
    // Takes away the write permission, so that the deletion is shown not to depend on it.
    QFile(backup).setPermissions(QFileDevice::ReadOwner);
    ASSERT_TRUE(m_file->SetFile(backup));

    // The answer is false even though the file is removed; the outcome shows in the missing file
    // and the emptied name.
    EXPECT_FALSE(m_file->Delete());
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_EQ(m_file->FileName(), QString());
    EXPECT_FALSE(m_file->Delete()) << "nothing bound: nothing happens";
    // The undated configuration file in the same folder must survive both calls.
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(m_log->lines(), QStringList());
}

TEST_F(BackupConfigFileTest, DeleteOfAFileThatIsGoneLogsAndUnbinds)
{
    // Binding looks at the name only: no such file was made here, and still it succeeds.
    ASSERT_TRUE(m_file->SetFile(path(QStringLiteral("20240131-235959-Config.xml"))));
    m_file->Delete();
    EXPECT_EQ(m_file->FileName(), QString());
    ASSERT_EQ(m_log->lines().size(), 1);
    // Only the start of the message is compared, so the rest of its text is left open.
    EXPECT_TRUE(
        m_log->lines().first().startsWith(QLatin1String("Stowlet BackupConfogFile.Delete: Path/File access error")));
}

TEST_F(BackupConfigFileTest, EachObjectIsCountedWithTheErrorLogUnderItsOwnName)
{
    EXPECT_EQ(m_log->liveCount(QStringLiteral("BackupConfogFile")), 1);
    // The test holds the only reference, so this ends the object, which must take its count back
    // from the log.
    m_file.reset();
    EXPECT_EQ(m_log->liveCount(QStringLiteral("BackupConfogFile")), 0);
}

TEST_F(BackupConfigFileTest, MembersAreReachedByTheirNames)
{
    ObjectHandle handle = m_file->handle();
    // The type name differs in spelling from the name the object is counted and logged under; both
    // are fixed by these tests, so neither may be changed to match the other.
    EXPECT_EQ(handle.typeName(), QStringLiteral("BackupConfigFile"));
    EXPECT_EQ(
        handle.call(QStringLiteral("SetFile"), { path(QStringLiteral("20240131-235959-Config.xml")) }).toBool(), true);
    EXPECT_EQ(handle.get(QStringLiteral("FileName")).toString(), QStringLiteral("20240131-235959-Config.xml"));
    EXPECT_EQ(handle.get(QStringLiteral("FileDate")).value<AutomationDate>(), at(2024, 1, 31, 23, 59, 59));
    // Read as a 16-bit integer, while the direct call in the tests above compares a plain number.
    EXPECT_EQ(handle.get(QStringLiteral("BackupConfigFileNameLength")).value<qint16>(), 26);
}

} // namespace
