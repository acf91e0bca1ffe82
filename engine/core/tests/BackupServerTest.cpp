// The background file copy: refusals of Add (a copy that would take its source's place among them),
// the run after Run returns, its progress, the safety copy of an earlier file, cancels at the start
// of an entry and within it, failures that put the earlier copy back, and the server's own life
// around its events.
#include "engine/core/tests/BackupFixture.h"
#include "engine/core/BackupServer.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/EventSink.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/UsualUmask.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;
using qv::test::BackupFixture;

namespace {

// Sizes in the tests are multiples of the server's own block, so they stay on the block boundaries
// if its size changes.
constexpr qint64 block = BackupServer::blockSize;

// The names stand in the order of the event's numeric values: 0 gives "BEStart", 6 gives
// "BECancel". A value outside 0 to 6 is shown as its number, so an unexpected event appears in the
// failure message instead of reading past the array.
QString eventName(qint32 value)
{
    static const char* const names[]
        = { "BEStart", "BEComplete", "BEFileStart", "BEFileComplete", "BEError", "BEProgress", "BECancel" };
    return value >= 0 && value < 7 ? QString::fromLatin1(names[value]) : QString::number(value);
}

// The events with each stretch of progress events, whose number and counts depend on the copy's
// pace, as one "BEProgress" line.
QStringList progressCollapsed(const QStringList& events)
{
    QStringList collapsed;
    for (const QString& event : events) {
        const bool progress = event.startsWith(QLatin1String("BEProgress"));
        // The stretch's first event was stored without its count, so the exact comparison with the
        // bare word recognises it. "BEProgress 5", "BEProgress 9", "BEFileComplete x" becomes
        // "BEProgress", "BEFileComplete x"; a later stretch gets a line of its own because another
        // event stands between.
        if (progress && !collapsed.isEmpty() && collapsed.last() == QLatin1String("BEProgress"))
            continue;
        collapsed << (progress ? QStringLiteral("BEProgress") : event);
    }
    return collapsed;
}

// Content that shows misplaced data: the byte at i is (i + seed) % 251, so with seed 0 the bytes
// run 0 to 250 and start again at i = 251. Neighbouring blocks differ unless the block size is a
// multiple of 251, so a block written twice or out of order fails a comparison of contents.
QByteArray bytes(qint64 size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i + seed) % 251);
    return data;
}

// A socket lies at the path: it exists but cannot be read as a file, like a file that another
// program holds locked.
struct SocketFile
{
    explicit SocketFile(const QString& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // At most one byte less than the array is copied, so the last byte, zeroed above, still
        // ends the path.
        std::copy_n(name.constData(), std::min<qsizetype>(name.size(), sizeof(address.sun_path) - 1), address.sun_path);
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding is what creates the entry in the file system; the socket needs no listener for
        // that.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Closing the descriptor leaves the entry at the path, which goes with the temporary folder.
    ~SocketFile() { ::close(fd); }
    int fd = -1;
    // False if either the socket or the binding failed. A test has to assert it, or a path with
    // nothing there would be taken for an unreadable file.
    bool bound = false;
};

// Drives one server through its events: record() turns each event into a line of m_events, lets
// m_reaction answer it, and counts the ends of runs, which run() waits for. A test sets m_reaction
// to act in the middle of a copy, since the events arrive while the test sits in the wait.
class BackupServerTest : public BackupFixture
{
protected:
    using Reaction = std::function<void(SBBackupEvent event, const QString& description, QVariant& cancel)>;

    void SetUp() override
    {
        // The base comes first, because it checks the temporary folder and sets up the
        // configuration before the folders and the server are made.
        BackupFixture::SetUp();
        makeFolder(QStringLiteral("source"));
        m_folder = makeFolder(QStringLiteral("backup"));
        m_server = std::make_shared<BackupServer>();
        m_connection = EventConnection(
            m_server->handle(), [this](const QString& event, QVariantList& args) { record(event, args); });
    }
    void TearDown() override
    {
        // Disconnecting comes before anything else is dropped: record() works on this object, and
        // m_reaction may hold references to locals of a test body that has already ended, so no
        // event may reach them from here on.
        m_connection.disconnect();
        m_server.reset();
        // A server's last reference after a run is dropped from the event loop: let that happen
        // while this test's error log still counts it.
        QCoreApplication::sendPostedEvents();
        BackupFixture::TearDown();
    }

    // Receives the server's single event, "Status", with three arguments: the kind, a description
    // and the cancel answer. The arguments come by reference, and that is how an answer gets back
    // to the server.
    void record(const QString& event, QVariantList& args)
    {
        EXPECT_EQ(event, QStringLiteral("Status"));
        ASSERT_EQ(args.size(), 3);
        const auto kind = SBBackupEvent(args.at(0).toInt());
        const QString description = args.at(1).toString();
        QString line = eventName(args.at(0).toInt());
        // The temporary folder's path is cut out, so a line reads "BEFileStart source/a.pst"
        // wherever the folder lies. The replacement works anywhere in the text, which also
        // shortens the paths inside error messages.
        if (!description.isEmpty())
            line += QLatin1Char(' ') + QString(description).replace(m_dir.path() + QLatin1Char('/'), QString());
        m_events << line;
        // The reaction gets the unshortened description and the argument itself, not a copy, so
        // assigning to it answers the event.
        if (m_reaction)
            m_reaction(kind, description, args[2]);
        // A run ends with either of these two events. Counting comes after the reaction, so a
        // waiting test goes on only once the reaction to the last event is done.
        if (kind == SBBackupEvent::BEComplete || kind == SBBackupEvent::BECancel)
            ++m_runsEnded;
    }

    // Runs the queue and waits for its end; nothing may be raised before Run returns.
    QStringList run()
    {
        m_events.clear();
        // The count is compared with its value before this run, so a test can call run() several
        // times.
        const int ended = m_runsEnded;
        m_server->Run();
        EXPECT_EQ(m_events, QStringList()) << "the run waits for the timer";
        // Waiting runs the event loop, which the copy needs to proceed. If the wait times out, the
        // check fails but the events so far are still returned, which helps to see where the run
        // stopped.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_runsEnded > ended; }));
        return m_events;
    }

    QString source(const QString& name, const QByteArray& content)
    {
        return makeFile(QStringLiteral("source/") + name, content);
    }

    // Queues into the usual backup folder and passes on the server's result; 0 means that the
    // entry was queued.
    qint32 add(const QString& sourcePath) { return m_server->Add(sourcePath, m_folder); }

    QString m_folder;
    std::shared_ptr<BackupServer> m_server;
    EventConnection m_connection;
    QStringList m_events;
    // Grows by one for each BEComplete or BECancel and is never set back within a test; waits
    // compare it with an earlier value or an expected total.
    int m_runsEnded = 0;
    Reaction m_reaction;
};

TEST_F(BackupServerTest, AddQueuesOnlyAReadableFileIntoAnExistingFolder)
{
    // Lives until the end of the test, so the socket stays open through all the cases.
    SocketFile locked(path(QStringLiteral("source/locked.pst")));
    ASSERT_TRUE(locked.bound);
    const QString good = source(QStringLiteral("a.pst"), "a");
    // Each case has one thing wrong: a source that is missing, a folder or a socket, or a backup
    // folder that is missing, empty or really a file. Only the socket is expected in the log,
    // since it exists and fails when opened; the others are told by the result alone.
    struct Case
    {
        QString source;
        QString folder;
        SBBackupError result;
        bool logged;
    } cases[] = {
        { path(QStringLiteral("source/missing.pst")), m_folder, SBBackupError::BENoSourceFile, false },
        { path(QStringLiteral("source")), m_folder, SBBackupError::BENoSourceFile, false },
        { path(QStringLiteral("source/locked.pst")), m_folder, SBBackupError::BECantReadSourceFile, true },
        { good, path(QStringLiteral("missing")), SBBackupError::BECantAccessBackupFolder, false },
        { good, QString(), SBBackupError::BECantAccessBackupFolder, false },
        { good, good, SBBackupError::BECantAccessBackupFolder, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.source + QStringLiteral(" -> ") + c.folder).toStdString());
        EXPECT_EQ(m_server->Add(c.source, c.folder), qint32(c.result));
        // A refused entry must leave the queue empty, or a later run would try to copy it.
        EXPECT_FALSE(m_server->WorkToDo());
        // Taking the lines also empties the log, so each case counts only its own.
        const QStringList lines = m_log->takeLines();
        EXPECT_EQ(lines.size(), c.logged ? 1 : 0);
        if (c.logged && !lines.isEmpty()) {
            EXPECT_EQ(lines.first(),
                QStringLiteral(
                    "Stowlet BackupServer.ValidateSource: Path/File access error: %1: not a regular file (75)")
                    .arg(path(QStringLiteral("source/locked.pst"))));
        }
    }
    // The same file that was refused with three bad folders is accepted with a good one, which
    // shows that those refusals came from the folder.
    EXPECT_EQ(add(good), qint32(SBBackupError::BENone));
    EXPECT_TRUE(m_server->WorkToDo());
}

TEST_F(BackupServerTest, ValuesThatAreNoPathAreRefusedAndLogged)
{
    // A null pointer in the variant can't be turned into a path. Each method reports this with the
    // same result as for a path that leads nowhere, and the log line is what tells the two apart.
    const QVariant null = QVariant::fromValue(nullptr);
    EXPECT_EQ(m_server->ValidateSource(null), qint32(SBBackupError::BENoSourceFile));
    EXPECT_EQ(m_server->ValidateDestination(null), qint32(SBBackupError::BECantAccessBackupFolder));
    EXPECT_EQ(m_log->takeLines(),
        (QStringList { QStringLiteral("Stowlet BackupServer.ValidateSource: Type mismatch (13)"),
            QStringLiteral("Stowlet BackupServer.ValidateDestination: Type mismatch (13)") }));
    // A proper folder still passes after the failed calls, so the error isn't carried over.
    EXPECT_EQ(m_server->ValidateDestination(m_folder), qint32(SBBackupError::BENone));
}

TEST_F(BackupServerTest, AnEmptyQueueStillStartsAndCompletes)
{
    // Before the first run there is no success to report; a run without entries counts as one,
    // since nothing in it failed.
    EXPECT_FALSE(m_server->RunSucceeded());
    EXPECT_EQ(run(), (QStringList { "BEStart", "BEComplete" }));
    EXPECT_TRUE(m_server->RunSucceeded());
}

// Progress tells the bytes written so far, in whole blocks while the copy goes on, and ends with the
// whole size; an empty file has none. (A fast copy reports its whole size only.)
TEST_F(BackupServerTest, ProgressEndsWithTheWholeSize)
{
    // The sizes lie around the block boundaries: nothing, less than a block, exactly one, one byte
    // into a second, and three blocks with a rest of 7. All passes use the same name, so from the
    // second on the copy also replaces an earlier one.
    for (const qint64 size : { qint64(0), qint64(1), block, block + 1, 3 * block + 7 }) {
        SCOPED_TRACE(size);
        // The size is also the seed, so the pattern shifts between passes; the one-byte file holds
        // the value 1, not 0.
        const QByteArray data = bytes(size, int(size));
        ASSERT_EQ(add(source(QStringLiteral("a.pst"), data)), 0);
        const QStringList events = run();
        const QStringList expected = QStringList { "BEStart", "BEFileStart source/a.pst" }
            + (size > 0 ? QStringList { "BEProgress" } : QStringList())
            + QStringList { "BEFileComplete source/a.pst", "BEComplete" };
        EXPECT_EQ(progressCollapsed(events), expected);
        QList<qint64> counts;
        // The counts are read from the full events, because the collapsed list has dropped them.
        // The text after the first space is the count: "BEProgress 42" gives 42.
        for (const QString& event : events.filter(QStringLiteral("BEProgress")))
            counts << event.section(QLatin1Char(' '), 1).toLongLong();
        if (size > 0) {
            ASSERT_FALSE(counts.isEmpty());
            EXPECT_EQ(counts.last(), size);
            // The last count is left out here, as only it may be a broken block. For 3 * block + 7
            // the counts could be block, 3 * block, 3 * block + 7: steps may be skipped, but a
            // count may not repeat or fall.
            for (qsizetype i = 0; i + 1 < counts.size(); ++i) {
                EXPECT_EQ(counts.at(i) % block, 0);
                EXPECT_LT(counts.at(i), counts.at(i + 1));
            }
        }
        EXPECT_EQ(content(QStringLiteral("backup/a.pst")), data);
        // The listing includes hidden files, so a temporary file left behind would show up here as
        // well.
        EXPECT_EQ(names(QStringLiteral("backup")), QStringList { "a.pst" });
        EXPECT_FALSE(m_server->WorkToDo());
        EXPECT_TRUE(m_server->RunSucceeded());
    }
    EXPECT_EQ(m_log->lines(), QStringList());
}

// A copy never takes the place of its own source, whichever way the backup folder leads to it: Add
// refuses it with the reason, logged, and queues nothing; an entry whose folder has become the
// source's own since it was queued fails its copy with that reason. The source stays the very file
// it was, untouched. (The copy replaced the source with a new file, from under any program that
// had it open.)
TEST_F(BackupServerTest, ACopyThatWouldTakeThePlaceOfItsSourceIsRefused)
{
    const QByteArray data = bytes(2 * block);
    const QString a = source(QStringLiteral("a.pst"), data);
    const QString sourceFolder = path(QStringLiteral("source"));
    // Taken before the first attempt and compared at the end. The content alone couldn't show a
    // replacement, because a copy of the source holds the same bytes.
    const quint64 original = test::OtherStoreProgram::fileAt(a);
    ASSERT_TRUE(QFile::link(sourceFolder, path(QStringLiteral("link-to-source"))));
    makeFolder(QStringLiteral("holds-a-link"));
    // With a hard link the folder is a different one, yet the name a.pst in it is the source file
    // itself. Comparing folders wouldn't find this case; the files have to be compared.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(),
                  QFile::encodeName(path(QStringLiteral("holds-a-link/a.pst"))).constData()),
        0);
    // The same words are expected in the log when Add refuses and in the BEError event when the
    // copy fails during a run.
    const QString reason = QStringLiteral("its backup copy would take the place of the file itself: the backup folder "
                                          "is the file's own folder, or holds a link to the file");
    const struct
    {
        const char* name;
        QString folder;
    } cases[] = {
        { "its own folder", sourceFolder },
        { "its own folder spelt another way", path(QStringLiteral("source/.")) + QLatin1Char('/') },
        { "a link to its own folder", path(QStringLiteral("link-to-source")) },
        { "a folder holding a hard link to it", path(QStringLiteral("holds-a-link")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log->takeLines();
        EXPECT_EQ(m_server->Add(a, c.folder), qint32(SBBackupError::BECantOverwriteDestinationFolder));
        const QStringList logged = m_log->takeLines();
        // Asserted, not just expected, because first() below needs a line to be there.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Stowlet BackupServer.Add: ")));
        EXPECT_TRUE(logged.first().contains(reason)) << logged.first().toStdString();
        EXPECT_FALSE(m_server->WorkToDo());
    }
    // Queued into a folder of its own, which then becomes a link to the source's folder.
    makeFolder(QStringLiteral("later"));
    // Accepted, because at this moment the folder is a real, empty one. The next two lines swap it
    // for a link to the source's folder, so only a check made during the run can notice.
    ASSERT_EQ(m_server->Add(a, path(QStringLiteral("later"))), 0);
    ASSERT_TRUE(QDir(path(QStringLiteral("later"))).removeRecursively());
    ASSERT_TRUE(QFile::link(sourceFolder, path(QStringLiteral("later"))));
    const QStringList events = run();
    // BEStart, BEFileStart, BEError and BEComplete: the entry fails before any progress, and the
    // run still comes to its normal end.
    ASSERT_EQ(events.size(), 4) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(events.at(1), QStringLiteral("BEFileStart source/a.pst"));
    EXPECT_TRUE(events.at(2).startsWith(QStringLiteral("BEError ")));
    // Only the end is compared, as the message has other text in front of the reason.
    EXPECT_TRUE(events.at(2).endsWith(reason)) << events.at(2).toStdString();
    EXPECT_FALSE(m_server->RunSucceeded());
    EXPECT_EQ(content(QStringLiteral("source/a.pst")), data);
    EXPECT_EQ(test::OtherStoreProgram::fileAt(a), original) << "the source was replaced";
    // No second file may remain beside the source, since the copy would have been made in this
    // very folder.
    EXPECT_EQ(names(QStringLiteral("source")), QStringList { "a.pst" });
}

TEST_F(BackupServerTest, EntriesAreCopiedInTheOrderOfAddAndTheSameFileMayComeTwice)
{
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), "a")), 0);
    ASSERT_EQ(add(source(QStringLiteral("b.pst"), "b")), 0);
    ASSERT_EQ(add(path(QStringLiteral("source/a.pst"))), 0);
    // One-byte files have exactly one progress event, "BEProgress 1", so the whole list can be
    // compared without collapsing it. The second entry for a.pst replaces the copy made by the
    // first, which is why the folder ends with two files and not three.
    EXPECT_EQ(run(),
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEProgress 1", "BEFileComplete source/a.pst",
            "BEFileStart source/b.pst", "BEProgress 1", "BEFileComplete source/b.pst", "BEFileStart source/a.pst",
            "BEProgress 1", "BEFileComplete source/a.pst", "BEComplete" }));
    EXPECT_EQ(names(QStringLiteral("backup")), (QStringList { "a.pst", "b.pst" }));
}

// A copy holds the user's mail: under the usual umask a new one is readable by its owner only, and
// one that replaces an earlier copy keeps that copy's permissions, as the configuration file does.
TEST_F(BackupServerTest, ANewCopyIsReadableByItsOwnerOnlyAndAReplacingOneKeepsThePermissions)
{
    // A named local, so it holds until the end of the test and covers the run, in which the new
    // file is made.
    const test::UsualUmask umask;
    const QString shared = makeFile(QStringLiteral("backup/b.pst"), "earlier");
    // Owner read and write plus group read is mode 0640. The group's bit is the 040 expected at
    // the end; a fresh file with owner-only access would give 0 there, as a.pst does.
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), "a")), 0);
    ASSERT_EQ(add(source(QStringLiteral("b.pst"), "b")), 0);
    run();
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), "a");
    EXPECT_EQ(test::othersAccess(path(QStringLiteral("backup/a.pst"))), 0);
    EXPECT_EQ(content(QStringLiteral("backup/b.pst")), "b");
    EXPECT_EQ(test::othersAccess(shared), 040);
}

// What a crash would leave at any moment of the copy: the earlier copy under its own name, until
// the new one replaces it in one step.
TEST_F(BackupServerTest, AnEarlierCopyKeepsItsNameUntilTheNewOneReplacesIt)
{
    makeFile(QStringLiteral("backup/a.pst"), "earlier");
    const QByteArray data = bytes(2 * block);
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), data)), 0);
    QStringList seen;
    // Looks into the backup folder from within the events, the only moments at which the test has
    // control during the copy.
    m_reaction = [&](SBBackupEvent event, const QString&, QVariant&) {
        // The new copy's temporary name, if the file system shows one, is no concern here.
        if (event == SBBackupEvent::BEFileStart || event == SBBackupEvent::BEProgress)
            seen << QStringLiteral("%1 %2")
                        .arg(QString::fromLatin1(content(QStringLiteral("backup/a.pst"))))
                        .arg(QFileInfo::exists(path(QStringLiteral("backup/Old-a.pst"))));
    };
    run();
    // At least the start of the file and one progress event. Without this check an empty list
    // would pass the next comparison, which takes its length from the list itself.
    ASSERT_GE(seen.size(), 2);
    // "earlier 0" means that the old content lies under its own name and that no Old-a.pst exists.
    // It has to hold even at the last progress event, when all the bytes are written.
    EXPECT_EQ(seen, QStringList(seen.size(), QStringLiteral("earlier 0")));
    EXPECT_EQ(names(QStringLiteral("backup")), QStringList { "a.pst" });
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), data);
}

// An interrupted run of an earlier version may have left the earlier copy only under its safety
// name: it takes its own name back, and stays the backup when the new copy fails.
TEST_F(BackupServerTest, AnEarlierCopyLeftOnlyUnderItsSafetyNameTakesItsNameBack)
{
    makeFile(QStringLiteral("backup/Old-a.pst"), "earlier");
    const QString a = source(QStringLiteral("a.pst"), bytes(3 * block));
    ASSERT_EQ(add(a), 0);
    QStringList seen;
    // Acts on the first progress event only, as the list is no longer empty afterwards. It notes
    // what lies under the backup's name, then cuts the source to 10 bytes so that the copy must
    // fail.
    m_reaction = [&](SBBackupEvent event, const QString&, QVariant&) {
        if (event != SBBackupEvent::BEProgress || !seen.isEmpty())
            return;
        seen << QString::fromLatin1(content(QStringLiteral("backup/a.pst")));
        QFile::resize(a, 10);
    };
    const QStringList events = progressCollapsed(run());
    // BEStart, BEFileStart, one collapsed BEProgress, BEError and BEComplete, which puts the error
    // at index 3.
    ASSERT_EQ(events.size(), 5) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(events.at(3).startsWith(QStringLiteral("BEError ")));
    // The old name was already restored while the new copy was being written, so it didn't depend
    // on the failure to be put back.
    EXPECT_EQ(seen, QStringList { "earlier" });
    EXPECT_EQ(names(QStringLiteral("backup")), QStringList { "a.pst" });
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), "earlier");
}

TEST_F(BackupServerTest, AStaleSafetyFileGoesOnceTheCopyIsComplete)
{
    // The start is the same as for a copy left only under its safety name, but here the new copy
    // succeeds: neither the old content nor the second name may remain.
    makeFile(QStringLiteral("backup/Old-a.pst"), "stale");
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), "new")), 0);
    run();
    EXPECT_EQ(names(QStringLiteral("backup")), QStringList { "a.pst" });
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), "new");
}

TEST_F(BackupServerTest, ACancelAtTheStartOfAnEntryKeepsTheWholeQueue)
{
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), "a")), 0);
    ASSERT_EQ(add(source(QStringLiteral("b.pst"), "b")), 0);
    // The name is checked so that a.pst goes through and the cancel falls on the second entry.
    m_reaction = [](SBBackupEvent event, const QString& description, QVariant& cancel) {
        if (event == SBBackupEvent::BEFileStart && description.endsWith(QLatin1String("b.pst")))
            cancel = true;
    };
    EXPECT_EQ(run(),
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEProgress 1", "BEFileComplete source/a.pst",
            "BEFileStart source/b.pst", "BECancel source/b.pst" }));
    EXPECT_EQ(names(QStringLiteral("backup")), QStringList { "a.pst" });
    // The queue still holds both entries, a.pst included although its copy is complete; the second
    // run below begins with it again.
    EXPECT_TRUE(m_server->WorkToDo());
    EXPECT_FALSE(m_server->RunSucceeded());

    // The next Run clears the flag and starts again from the first entry.
    m_reaction = {};
    EXPECT_EQ(run(),
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEProgress 1", "BEFileComplete source/a.pst",
            "BEFileStart source/b.pst", "BEProgress 1", "BEFileComplete source/b.pst", "BEComplete" }));
    EXPECT_TRUE(m_server->RunSucceeded());
}

TEST_F(BackupServerTest, ACancelWithinAFileDropsThePartialCopyAndPutsTheEarlierOneBack)
{
    makeFile(QStringLiteral("backup/a.pst"), "earlier");
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), bytes(3 * block))), 0);
    ASSERT_EQ(add(source(QStringLiteral("b.pst"), "b")), 0);
    // Every progress event is answered with a cancel, but the first one the server sees ends the
    // run, so b.pst isn't started.
    m_reaction = [](SBBackupEvent event, const QString&, QVariant& cancel) {
        if (event == SBBackupEvent::BEProgress)
            cancel = -1; // the automation Boolean true
    };
    EXPECT_EQ(progressCollapsed(run()),
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEProgress", "BECancel source/a.pst" }));
    EXPECT_EQ(names(QStringLiteral("backup")), QStringList { "a.pst" });
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), "earlier");
    // Unlike a cancel at the start of an entry, one within a file empties the queue, and b.pst
    // goes with it although it was never reached.
    EXPECT_FALSE(m_server->WorkToDo());
    EXPECT_FALSE(m_server->RunSucceeded());
}

TEST_F(BackupServerTest, AFailureWithinAFilePutsTheEarlierCopyBackAndTheRunGoesOn)
{
    makeFile(QStringLiteral("backup/a.pst"), "earlier");
    const QString a = source(QStringLiteral("a.pst"), bytes(3 * block));
    ASSERT_EQ(add(a), 0);
    ASSERT_EQ(add(source(QStringLiteral("b.pst"), "b")), 0);
    // The source shrinks under the copy: what was copied no longer matches it.
    bool shrunk = false;
    // std::exchange gives the old value and sets the flag, so the source is cut on the first
    // progress event only and not again when b.pst reports its own.
    m_reaction = [&](SBBackupEvent event, const QString&, QVariant&) {
        if (event == SBBackupEvent::BEProgress && !std::exchange(shrunk, true))
            QFile::resize(a, 10);
    };
    QStringList events = progressCollapsed(run());
    // Eight events after collapsing: the start, three for a.pst, three for b.pst and the end. The
    // error of a.pst is at index 3.
    ASSERT_EQ(events.size(), 8) << events.join(QLatin1Char('\n')).toStdString();
    // The number of bytes copied before the cut depends on the pace and is left open; the 10 is
    // fixed by the resize above.
    static const QRegularExpression shorter(QStringLiteral(
        "^BEError Path/File access error: backup/a\\.pst: the copy holds \\d+ bytes of a source of 10 bytes$"));
    EXPECT_TRUE(shorter.match(events.at(3)).hasMatch()) << events.at(3).toStdString();
    // With the variable line checked and taken out, the rest can be compared exactly.
    events.removeAt(3);
    EXPECT_EQ(events,
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEProgress", "BEFileStart source/b.pst", "BEProgress",
            "BEFileComplete source/b.pst", "BEComplete" }));
    EXPECT_EQ(names(QStringLiteral("backup")), (QStringList { "a.pst", "b.pst" }));
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), "earlier");
    EXPECT_FALSE(m_server->RunSucceeded()) << "a run with a failed entry is told apart from a complete one";
    // A failed entry isn't kept for another try; the client has to add it again.
    EXPECT_FALSE(m_server->WorkToDo());
    EXPECT_EQ(m_log->lines(), QStringList()) << "an entry's failure goes to the client only";
}

TEST_F(BackupServerTest, ASourceGoneBeforeTheRunFailsItsEntryAndKeepsTheEarlierCopy)
{
    makeFile(QStringLiteral("backup/a.pst"), "earlier");
    const QString a = source(QStringLiteral("a.pst"), "a");
    ASSERT_EQ(add(a), 0);
    // Removed only after Add has accepted it, so it is the run that finds the file missing. The
    // error comes straight after BEFileStart, without progress, and the earlier copy isn't
    // touched.
    QFile::remove(a);
    EXPECT_EQ(run(),
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEError File not found: source/a.pst", "BEComplete" }));
    EXPECT_EQ(names(QStringLiteral("backup")), QStringList { "a.pst" });
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), "earlier");
}

TEST_F(BackupServerTest, ADestinationThatCannotBeWrittenFailsOnlyItsEntry)
{
    // A folder that isn't empty takes the very name the copy needs, so no file can be put in its
    // place.
    makeFolder(QStringLiteral("backup/a.pst/inside"));
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), "a")), 0);
    ASSERT_EQ(add(source(QStringLiteral("b.pst"), "b")), 0);
    const QStringList events = run();
    ASSERT_EQ(events.size(), 7) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(events.mid(0, 2), (QStringList { "BEStart", "BEFileStart source/a.pst" }));
    // The text after the path gives the cause and is left open.
    EXPECT_TRUE(events.at(2).startsWith(QStringLiteral("BEError Path/File access error: backup/a.pst: ")));
    // The second entry runs as if nothing had happened, and the run ends with BEComplete although
    // RunSucceeded is false: the event tells only that the run is over.
    EXPECT_EQ(events.mid(3),
        (QStringList { "BEFileStart source/b.pst", "BEProgress 1", "BEFileComplete source/b.pst", "BEComplete" }));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("backup/a.pst/inside"))).isDir());
    EXPECT_EQ(names(QStringLiteral("backup")), (QStringList { "a.pst", "b.pst" }));
    EXPECT_FALSE(m_server->RunSucceeded());
}

TEST_F(BackupServerTest, ACancelLeavesAStaleSafetyCopyAndTheEarlierCopyAsTheyWere)
{
    makeFile(QStringLiteral("backup/a.pst"), "earlier");
    // Both names exist from the beginning, so the safety file has no name to take back: a.pst must
    // stay "earlier" and not become "stale".
    makeFile(QStringLiteral("backup/Old-a.pst"), "stale");
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), bytes(2 * block))), 0);
    m_reaction = [&](SBBackupEvent event, const QString&, QVariant& cancel) {
        if (event == SBBackupEvent::BEProgress)
            cancel = true;
    };
    EXPECT_EQ(progressCollapsed(run()),
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEProgress", "BECancel source/a.pst" }));
    // The sort by name is case-sensitive, so the capital O comes before the small a.
    EXPECT_EQ(names(QStringLiteral("backup")), (QStringList { "Old-a.pst", "a.pst" }));
    EXPECT_EQ(content(QStringLiteral("backup/a.pst")), "earlier");
    EXPECT_EQ(content(QStringLiteral("backup/Old-a.pst")), "stale");
    EXPECT_EQ(m_log->lines(), QStringList());
}

TEST_F(BackupServerTest, ARunAskedForDuringARunFollowsIt)
{
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), "a")), 0);
    bool asked = false;
    m_reaction = [&](SBBackupEvent event, const QString&, QVariant&) {
        // The request is made from inside an event, through the handle as a client would make it.
        // The flag limits it to one.
        if (event == SBBackupEvent::BEFileStart && !std::exchange(asked, true))
            m_server->handle().call(QStringLiteral("Run"));
    };
    m_server->Run();
    // Two ends are awaited, as the first BEComplete belongs to the run that was already going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_runsEnded == 2; }));
    // The second run begins only after the first has ended, with no events mixed in. It finds the
    // queue emptied by the first, so it has only its start and its end.
    EXPECT_EQ(m_events,
        (QStringList { "BEStart", "BEFileStart source/a.pst", "BEProgress 1", "BEFileComplete source/a.pst",
            "BEComplete", "BEStart", "BEComplete" }));
}

TEST_F(BackupServerTest, ASecondServerLeavesTheFirstOnesRunAlone)
{
    ASSERT_EQ(add(source(QStringLiteral("a.pst"), "a")), 0);
    m_server->Run();
    // Made after Run has returned but before the event loop has turned, so the first server's run
    // is still pending at this point. State shared between servers would show as a lost run or as
    // events on the wrong one.
    auto second = std::make_shared<BackupServer>();
    QStringList secondEvents;
    EventConnection secondConnection(
        second->handle(), [&](const QString&, QVariantList& args) { secondEvents << eventName(args.at(0).toInt()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_runsEnded == 1; }));
    EXPECT_EQ(m_events.last(), QStringLiteral("BEComplete"));
    EXPECT_EQ(secondEvents, QStringList()) << "a server that was not run raises nothing";
}

TEST_F(BackupServerTest, TheLastClientMayLetGoOfTheServerDuringAnEvent)
{
    // The fixture's own connection and pointer are given up, so that the handle below is the only
    // reference the test keeps. The handle is taken before the pointer is reset, or the server
    // would go at that line.
    m_connection.disconnect();
    ObjectHandle client = m_server->handle();
    m_server.reset();
    QStringList events;
    // Drops the last reference while the server is still raising its final event, so the server
    // has to keep itself alive until that call has returned.
    auto sink = EventSink::make([&](const QString&, QVariantList& args) {
        events << eventName(args.at(0).toInt());
        if (args.at(0).toInt() == qint32(SBBackupEvent::BEComplete))
            client = ObjectHandle();
    });
    client.advise(ObjectHandle(sink));
    client.call(QStringLiteral("Run"));
    EXPECT_EQ(m_log->liveCount(QStringLiteral("BackupServer")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList { "BEStart", "BEComplete" }));
    EXPECT_TRUE(client.isNull());
    // The server goes from the event loop and not within the event, so its end has to be waited
    // for; the live count falling to 0 also shows that it doesn't hold itself for good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_log->liveCount(QStringLiteral("BackupServer")) == 0; }));
}

// What a listener that missed the run's events reads of it: whether it is under way (false from
// its last event on, whatever the queue keeps) and each entry's outcome, read over the bus.
TEST_F(BackupServerTest, TheRunsEndAndEachEntrysOutcomeCanBeReadAfterIt)
{
    const QString a = source(QStringLiteral("a.pst"), bytes(2 * block));
    const QString b = source(QStringLiteral("b.pst"), "b");
    const QString c = source(QStringLiteral("c.pst"), "c");
    makeFolder(QStringLiteral("backup/b.pst/inside")); // b's copy cannot be written
    struct Case
    {
        const char* name;
        Reaction reaction;
        QStringList outcomes;
        bool workLeft;
    };
    // Makes a reaction that cancels at one kind of event. A progress event describes a byte count
    // and no file, so the name is compared for other kinds only; for progress the first event is
    // enough.
    const auto cancelAt = [](SBBackupEvent at, const char* file) {
        return [at, file](SBBackupEvent event, const QString& description, QVariant& cancel) {
            if (event == at && (at == SBBackupEvent::BEProgress || description.endsWith(QLatin1String(file))))
                cancel = true;
        };
    };
    // The outcomes list just the entries that the run reached: a cancel within a.pst leaves one
    // line, with nothing for b.pst and c.pst. The order of the cases matters, because the second
    // leaves its queue to the third.
    const Case cases[] = {
        { "complete", {}, { "a.pst BEFileComplete", "b.pst BEError", "c.pst BEFileComplete" }, false },
        { "cancelled at an entry's start", cancelAt(SBBackupEvent::BEFileStart, "c.pst"),
            { "a.pst BEFileComplete", "b.pst BEError", "c.pst BECancel" }, true },
        { "cancelled within an entry", cancelAt(SBBackupEvent::BEProgress, ""),
            { "a.pst BECancel" }, false },
    };
    ObjectHandle server = m_server->handle();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // After the cancel at the start of c.pst all three entries are still queued, so adding
        // them again would give the third case six.
        if (!m_server->WorkToDo()) {
            for (const QString& file : { a, b, c })
                ASSERT_EQ(add(file), 0);
        }
        QList<bool> runningAtEvents;
        m_reaction = [&](SBBackupEvent event, const QString& description, QVariant& cancel) {
            // Read inside the event, before the case's own reaction answers it, so the list gets
            // one value for each event of the run.
            runningAtEvents << server.get(QStringLiteral("Running")).toBool();
            if (test.reaction)
                test.reaction(event, description, cancel);
        };
        EXPECT_FALSE(server.get(QStringLiteral("Running")).toBool());
        const int ended = m_runsEnded;
        m_server->Run();
        // True as soon as Run returns, although no event has been raised yet.
        EXPECT_TRUE(server.get(QStringLiteral("Running")).toBool());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_runsEnded > ended; }));
        EXPECT_FALSE(server.get(QStringLiteral("Running")).toBool());
        // Under way at every event but the last, which already finds the run ended.
        QList<bool> expected(runningAtEvents.size(), true);
        // The list isn't empty here, as the wait above has seen the run's last event.
        expected.last() = false;
        EXPECT_EQ(runningAtEvents, expected);
        QStringList outcomes;
        // Each outcome is a list of three: the source path, the kind of event the entry ended
        // with, and the error text.
        for (const QVariant& outcome : server.call(QStringLiteral("FileOutcomes")).toList()) {
            const QVariantList fields = outcome.toList();
            ASSERT_EQ(fields.size(), 3);
            outcomes << QFileInfo(fields.at(0).toString()).fileName() + QLatin1Char(' ')
                    + eventName(fields.at(1).toInt());
            // Both sides are true or both false: the text is filled exactly when the entry ended
            // in BEError, and a cancelled or completed entry has none.
            EXPECT_EQ(fields.at(2).toString().isEmpty(), fields.at(1).toInt() != qint32(SBBackupEvent::BEError));
        }
        EXPECT_EQ(outcomes, test.outcomes);
        EXPECT_EQ(m_server->WorkToDo(), test.workLeft);
    }
}

TEST_F(BackupServerTest, MembersAreReachedByTheirNames)
{
    // Goes through the handle by name, where the other tests mostly call the class directly:
    // methods are called with a list of arguments, while WorkToDo and RunSucceeded are read as
    // properties.
    ObjectHandle server = m_server->handle();
    EXPECT_EQ(server.typeName(), QStringLiteral("BackupServer"));
    EXPECT_EQ(server.call(QStringLiteral("Add"), { source(QStringLiteral("a.pst"), "a"), m_folder }).toInt(), 0);
    EXPECT_TRUE(server.get(QStringLiteral("WorkToDo")).toBool());
    EXPECT_EQ(server.call(QStringLiteral("ValidateDestination"), { path(QStringLiteral("missing")) }).toInt(),
        qint32(SBBackupError::BECantAccessBackupFolder));
    // Still false with an entry queued, since nothing has been run.
    EXPECT_FALSE(server.get(QStringLiteral("RunSucceeded")).toBool());
}

} // namespace
