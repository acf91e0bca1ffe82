// The shared Error in-process: what reaches the file and the viewers, the size cap and its setting,
// class counts and the leak report, and failures of the log file.
#include "platform/runtime/AutomationDateTime.h"
#include "errorlog/Error.h"
#include "platform/automation/EventSink.h"
#include "errorlog/LogEntry.h"
#include "errorlog/tests/LogFileReader.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/UsualUmask.h"
#include "platform/desktop/ProgramSettings.h"
#include "interfaces/LogPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace qv;
using test::linesWithoutStamps;
using test::logFilePath;

namespace {

// The fields of a line are stamp, error type, component, module, routine, number and description,
// parted by " : ". A start or stop note leaves module, routine and description empty and has "-"
// for the number. The stamp is replaced before comparing, so these texts hold at any time of day.
const QString startLine = QStringLiteral("<stamp> : Start : ErrorLog :  :  : - : ");
const QString stopLine = QStringLiteral("<stamp> : Stop : ErrorLog :  :  : - : ");

// The log is compared as raw bytes, so expected lines are turned into the UTF-8 the file should
// hold.
QList<QByteArray> bytes(const QStringList& lines)
{
    QList<QByteArray> out;
    for (const QString& line : lines)
        out.append(line.toUtf8());
    return out;
}

// The default "<missing>" tells a key that was not stored from one stored with an empty value.
QString setting()
{
    return ProgramSettings::value(
        Error::appTitle, Error::settingsSection, Error::maxFileSizeKey, QStringLiteral("<missing>"));
}

// An ASSERT that fails in here leaves this helper only. The calling test goes on with the old
// setting and carries the failure.
void setSetting(const QString& value)
{
    ASSERT_TRUE(ProgramSettings::setValue(Error::appTitle, Error::settingsSection, Error::maxFileSizeKey, value));
}

// What a viewer sees of each NewEntry: read while the event is being delivered.
struct Seen
{
    QString componant;
    QString errorType;
    QString text;
    // The log's lines as they stood during delivery. They show that the line was in the file
    // before the event was raised, which a look at the file after the call could not.
    QList<QByteArray> fileAtEvent;
    // Empty for an entry whose line was not written.
    std::optional<LogPlace> place;
};

class ErrorTest : public ::testing::Test
{
protected:
    // The log folder, the setting and the queue of prompts and answers outlive a test. Without
    // this a log left behind would add lines to the expected ones, and an old setting could cut
    // the file at the first start.
    void SetUp() override
    {
        QDir(AppFolders::localAppData() + QStringLiteral("/Orvane")).removeRecursively();
        ProgramSettings::remove(Error::appTitle, Error::settingsSection);
        MessageBox::clearAnswers();
        MessageBox::takePrompts();
    }
    // A clock set by a test is shared by later entries too, so an empty function drops it here
    // even when the test ended early.
    void TearDown() override { LogEntry::setClock({}); }

    // Makes an Error with a listener that records every entry. The Error holds the listener, not
    // the other way round, so that the test's reference is the last one and the end can be seen.
    std::shared_ptr<Error> makeError()
    {
        auto error = std::make_shared<Error>();
        // The listener is attached after the constructor has run, so the Error's own Start entry
        // is not in m_seen. The lambda writes to the fixture through this, which works while the
        // Error ends before the fixture does.
        m_sink = EventSink::make([this](const QString& event, QVariantList& args) {
            // In a lambda the ASSERT leaves the lambda only, so an unexpected event adds nothing
            // to m_seen and the test fails.
            ASSERT_EQ(event, QStringLiteral("NewEntry"));
            const ObjectHandle entry = toHandle(args.value(0));
            m_seen.append(
                { entry.get(QStringLiteral("Componant")).toString(), entry.get(QStringLiteral("ErrorType")).toString(),
                    entry.get(QStringLiteral("Text")).toString(), linesWithoutStamps(),
                    LogPlace::fromVariant(entry.get(QStringLiteral("LogPlace"))) });
        });
        error->advise(m_sink->handle());
        return error;
    }
    // Prompts shown once the event loop has run the deferred ones.
    QList<MessageBox::Prompt> promptsAfterEvents()
    {
        // Two passes, so that what the first one posts to the loop is run as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return MessageBox::takePrompts();
    }

    // The expected texts hold day-first dates such as 07/03/26 and must not hang on the locale of
    // the machine.
    test::PinnedLocale m_locale { "en_GB" };
    // Held here so that the listener is still there while the Error ends. Entries raised during
    // that end can then be checked after error.reset().
    std::shared_ptr<EventSink> m_sink;
    QList<Seen> m_seen;
};

// The cap is saved when the Error ends, not when it starts: the key is still missing while the
// Error lives, and the default of 50000 is there after the reset.
TEST_F(ErrorTest, MakingItNotesStartAndEndingItSavesTheCapAndNotesStop)
{
    auto error = makeError();
    EXPECT_EQ(error->logFilePath(), logFilePath());
    EXPECT_EQ(linesWithoutStamps(), bytes({ startLine }));
    EXPECT_EQ(setting(), QStringLiteral("<missing>"));
    // The sink holds no reference to the Error, so this drops the last one and the destructor has
    // run when the next line looks at the file.
    error.reset();
    EXPECT_EQ(linesWithoutStamps(), bytes({ startLine, stopLine }));
    EXPECT_EQ(setting(), QStringLiteral("50000"));
}

// The file is skipped for component "ErrorLog" or module "LogToFile", both compared with case:
// "errorlog" and "logtofile" are written. Viewers get the entry in either case.
TEST_F(ErrorTest, LogSkipsTheFileOnlyForTheErrorLogsOwnComponentOrTheFileRoutine)
{
    auto error = makeError();
    struct Case
    {
        const char* componant;
        const char* module;
        bool written;
    };
    const Case cases[] = {
        { "Config", "ConfigEntry", true },
        { "ErrorLog", "Error", false },
        { "errorlog", "Error", true },
        { "Stowlet", "LogToFile", false },
        { "Stowlet", "logtofile", true },
    };
    for (const Case& c : cases) {
        m_seen.clear();
        // The file grows from case to case, so each case is judged by the lines it added and not
        // by the total.
        const qsizetype before = linesWithoutStamps().size();
        error->handle().call(QStringLiteral("Log"),
            { QString::fromLatin1(c.componant), QString::fromLatin1(c.module), QStringLiteral("Run"),
                QStringLiteral("Text") });
        EXPECT_EQ(linesWithoutStamps().size(), before + (c.written ? 1 : 0)) << c.componant << " " << c.module;
        ASSERT_EQ(m_seen.size(), 1) << c.componant << " " << c.module;
        EXPECT_EQ(m_seen.first().componant, QString::fromLatin1(c.componant));
    }
}

// The order within one Log call is line first, then listeners, then return. A viewer that reads
// the file when it gets the event can therefore count on finding the line there.
TEST_F(ErrorTest, EveryListenerGetsTheEntryAfterItsLineWasWrittenAndBeforeLogReturns)
{
    auto error = makeError();
    // Declared before the connection whose lambda fills it, so the list outlives that lambda. The
    // handles are kept and read after Log has returned, which shows that an entry lives on past
    // its event.
    QList<ObjectHandle> entries;
    EventConnection viewer(
        error->handle(), [&](const QString&, QVariantList& args) { entries.append(toHandle(args.value(0))); });
    error->handle().call(QStringLiteral("Log"),
        { QStringLiteral("Config"), QStringLiteral("ConfigEntry"), QStringLiteral("SetContent"),
            QStringLiteral("Bad value"), 13 });
    ASSERT_EQ(m_seen.size(), 1);
    // A number other than 0 and no error type make the type "System". Without a number it would be
    // "Application".
    const QString line = QStringLiteral("<stamp> : System : Config : ConfigEntry : SetContent : 13 : Bad value");
    EXPECT_EQ(test::withoutStamp(m_seen.first().text.toUtf8()), line.toUtf8());
    // fileAtEvent was taken inside the event, so the new line being in it proves that the write
    // came first.
    EXPECT_EQ(m_seen.first().fileAtEvent, bytes({ startLine, line }));
    // The second listener got the entry as well.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().typeName(), QStringLiteral("LogEntry"));
    EXPECT_EQ(entries.first().get(QStringLiteral("Description")).toString(), QStringLiteral("Bad value"));
    EXPECT_EQ(entries.first().get(QStringLiteral("Number")).toString(), QStringLiteral("13"));
}

// How type and number fall out: no number gives Application and "-", -7 gives System and -7, and 0
// with an empty type is the same as no number. A type given by the caller is kept, but the number
// then is written as "-", as the 9 with "Odd" shows.
TEST_F(ErrorTest, OptionalNumberAndErrorType)
{
    auto error = makeError();
    const ObjectHandle h = error->handle();
    h.call(
        QStringLiteral("Log"), { QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("D") });
    h.call(QStringLiteral("Log"),
        { QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("D"), -7 });
    h.call(QStringLiteral("Log"),
        { QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("D"), 0, QString() });
    h.call(QStringLiteral("Log"),
        { QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("D"), 9,
            QStringLiteral("Odd") });
    EXPECT_EQ(linesWithoutStamps(),
        bytes({ startLine, QStringLiteral("<stamp> : Application : A : M : R : - : D"),
            QStringLiteral("<stamp> : System : A : M : R : -7 : D"),
            QStringLiteral("<stamp> : Application : A : M : R : - : D"),
            QStringLiteral("<stamp> : Odd : A : M : R : - : D") }));
}

// Unlike Log, the notes are written for the component "ErrorLog" too, so the start line appears
// twice: once from the constructor and once from the call.
TEST_F(ErrorTest, StartAndStopNotesAreWrittenForEveryComponentAndRaised)
{
    auto error = makeError();
    error->NoteStart(QStringLiteral("ErrorLog"));
    error->NoteStart(QStringLiteral("Config"));
    error->NoteStop(QStringLiteral("ErrorLog"));
    EXPECT_EQ(linesWithoutStamps(),
        bytes({ startLine, startLine, QStringLiteral("<stamp> : Start : Config :  :  : - : "), stopLine }));
    // Three and not four, because the constructor's own note was raised before the listener was
    // attached.
    ASSERT_EQ(m_seen.size(), 3);
    EXPECT_EQ(m_seen.at(1).errorType, QStringLiteral("Start"));
    EXPECT_EQ(m_seen.at(2).errorType, QStringLiteral("Stop"));
}

// Counts are kept per class name, with a share per component. Names match without regard to case,
// and a Terminate for a class that is not counted is ignored.
TEST_F(ErrorTest, ClassCountsFollowInitializeAndTerminate)
{
    auto error = makeError();
    const ObjectHandle h = error->handle();
    for (int i = 0; i < 3; ++i)
        h.call(QStringLiteral("Initialize"), { QStringLiteral("ConfigEntry"), QStringLiteral("Config") });
    // Three registrations less this one leave 2, although the name is spelt in lower case here.
    h.call(QStringLiteral("Terminate"), { QStringLiteral("configentry"), QStringLiteral("Config") });
    // Without a component the class is counted, but its Distribution stays empty.
    h.call(QStringLiteral("Initialize"), { QStringLiteral("Monitor") });
    h.call(QStringLiteral("Terminate"), { QStringLiteral("NeverSeen"), QStringLiteral("Config") });

    const ObjectHandle counts = toHandle(h.get(QStringLiteral("ClassCounts")));
    ASSERT_EQ(counts.get(QStringLiteral("Count")).toInt(), 2);
    // Item takes a name or a position, and positions begin at 1: Monitor, the second class
    // registered, is item 2.
    const ObjectHandle entries = toHandle(counts.call(QStringLiteral("Item"), { QStringLiteral("ConfigEntry") }));
    EXPECT_EQ(entries.get(QStringLiteral("Count")).toInt(), 2);
    // The share of a component stands between spaces. With two components the leak report below
    // shows the same form as " Config:1  Stowlet:1 ", with two spaces between them.
    EXPECT_EQ(entries.get(QStringLiteral("Distribution")).toString(), QStringLiteral(" Config:2 "));
    const ObjectHandle monitor = toHandle(counts.call(QStringLiteral("Item"), { 2 }));
    EXPECT_EQ(monitor.get(QStringLiteral("Name")).toString(), QStringLiteral("Monitor"));
    EXPECT_EQ(monitor.get(QStringLiteral("Distribution")).toString(), QString());

    // A class back at 0 leaves; registered again it is the last one.
    h.call(QStringLiteral("Terminate"), { QStringLiteral("ConfigEntry"), QStringLiteral("Config") });
    // The count goes from 2 to 1 to 0 and the class leaves the list. The third Terminate then
    // finds nothing and must not bring the count below 0.
    h.call(QStringLiteral("Terminate"), { QStringLiteral("ConfigEntry"), QStringLiteral("Config") });
    h.call(QStringLiteral("Terminate"), { QStringLiteral("ConfigEntry"), QStringLiteral("Config") });
    // The handle was fetched before the class left, so it shows the live list and not a copy of
    // it.
    EXPECT_EQ(counts.get(QStringLiteral("Count")).toInt(), 1);
    h.call(QStringLiteral("Initialize"), { QStringLiteral("ConfigEntry"), QStringLiteral("Config") });
    EXPECT_EQ(toHandle(counts.call(QStringLiteral("Item"), { 2 })).get(QStringLiteral("Name")).toString(),
        QStringLiteral("ConfigEntry"));
    // Nothing of this reaches the file.
    EXPECT_EQ(linesWithoutStamps(), bytes({ startLine }));
}

// A failure inside the Error's own members must not reach the program that only wanted to log. It
// is raised to viewers as an entry of component "ErrorLog", which is also what keeps it out of the
// file.
TEST_F(ErrorTest, ItsOwnFailuresReachViewersButNotTheFileAndNeverTheCaller)
{
    auto error = makeError();
    const ObjectHandle h = error->handle();
    h.call(QStringLiteral("Initialize"), { QStringLiteral("Store"), QStringLiteral("Stowlet") });
    // 32767 is the highest value of a signed 16-bit number, so the next Initialize of the same
    // class overflows. Setting the count directly saves that many calls.
    toHandle(toHandle(h.get(QStringLiteral("ClassCounts"))).call(QStringLiteral("Item"), { 1 }))
        .let(QStringLiteral("Count"), 32767);
    m_seen.clear();
    struct Case
    {
        const char* member;
        QVariantList args;
        const char* line;
    };
    // The second case has an empty class name. In the third the single argument is itself a list,
    // which cannot be turned into a class name.
    const Case cases[] = {
        { "Initialize", { QStringLiteral("Store"), QStringLiteral("Stowlet") },
            "<stamp> : System : ErrorLog : Error : Initialize : 6 : Overflow" },
        { "Initialize", { QString() },
            "<stamp> : System : ErrorLog : Error : Initialize : 5 : Invalid procedure call or argument" },
        { "Terminate", { QVariantList { 1 } }, "<stamp> : System : ErrorLog : Error : Terminate : 13 : Type mismatch" },
    };
    for (const Case& c : cases) {
        m_seen.clear();
        // The call must come back with an invalid QVariant and without an exception.
        EXPECT_EQ(h.call(QString::fromLatin1(c.member), c.args), QVariant()) << c.line;
        ASSERT_EQ(m_seen.size(), 1) << c.line;
        EXPECT_EQ(test::withoutStamp(m_seen.first().text.toUtf8()), QByteArray(c.line));
    }
    // The failed Initialize left the count as it was: it neither wrapped round nor went back to 0.
    EXPECT_EQ(toHandle(toHandle(h.get(QStringLiteral("ClassCounts"))).call(QStringLiteral("Item"), { 1 }))
                  .get(QStringLiteral("Count"))
                  .toInt(),
        32767);
    EXPECT_EQ(linesWithoutStamps(), bytes({ startLine }));
}

// The report covers the classes of every component, not only those of the one that stops: frmMain
// was registered by StowletControl and is still listed under Stowlet. The lines come in the order
// of registration and before the Stop line.
TEST_F(ErrorTest, TheLeakReportOfAStoppingComponentPassesOverSingleForms)
{
    auto error = makeError();
    // One live form is passed over, while two frmMain are reported. A count of 1 excuses forms
    // only: Store has 1 as well and gets its line.
    error->Initialize(QStringLiteral("frmPopup"), QStringLiteral("StowletControl"));
    error->Initialize(QStringLiteral("frmMain"), QStringLiteral("StowletControl"));
    error->Initialize(QStringLiteral("frmMain"), QStringLiteral("StowletControl"));
    error->Initialize(QStringLiteral("Store"), QStringLiteral("Stowlet"));
    error->Initialize(QStringLiteral("ConfigEntry"), QStringLiteral("Config"));
    error->Initialize(QStringLiteral("ConfigEntry"), QStringLiteral("Stowlet"));
    error->NoteStop(QStringLiteral("Stowlet"));
    EXPECT_EQ(linesWithoutStamps(),
        bytes({ startLine,
            QStringLiteral(
                "<stamp> : Remaining Objects : Stowlet :  :  : - : 2 frmMain  StowletControl:2  still in existance"),
            QStringLiteral("<stamp> : Remaining Objects : Stowlet :  :  : - : 1 Store  Stowlet:1  still in existance"),
            QStringLiteral("<stamp> : Remaining Objects : Stowlet :  :  : - : 2 ConfigEntry  Config:1  Stowlet:1  "
                           "still in existance"),
            QStringLiteral("<stamp> : Stop : Stowlet :  :  : - : ") }));
    // The report changes no count.
    EXPECT_EQ(error->classCounts().get(QStringLiteral("Count")).toInt(), 4);
}

// At its own end the Error reports under "ErrorLog", so the leak lines go the way of its other
// entries and skip the file, while its Stop note is written.
TEST_F(ErrorTest, TheErrorLogsOwnEndRaisesItsLeakReportToViewersOnly)
{
    auto error = makeError();
    error->Initialize(QStringLiteral("Store"), QStringLiteral("Stowlet"));
    m_seen.clear();
    error.reset(); // the last reference: the Error ends here
    ASSERT_EQ(m_seen.size(), 2);
    EXPECT_EQ(m_seen.at(0).errorType, QStringLiteral("Remaining Objects"));
    EXPECT_EQ(m_seen.at(0).componant, QStringLiteral("ErrorLog"));
    EXPECT_EQ(m_seen.at(1).errorType, QStringLiteral("Stop"));
    EXPECT_EQ(linesWithoutStamps(), bytes({ startLine, stopLine }));
}

// The cap in use and the cap saved can differ: a stored 100 is used as 100 in this run but saved
// as 5000. Missing, empty, 0, unreadable and too large values fall back to 50000. Text after the
// number is ignored and a fraction is rounded, so "7000.6kB" gives 7001.
TEST_F(ErrorTest, TheSettingSetsTheCapForTheRunAndIsSavedAtLeast5000)
{
    struct Case
    {
        // A null pointer stands for no setting at all, the empty text for a setting stored empty.
        const char* stored;
        qint32 cap;
        const char* saved;
    };
    const Case cases[] = {
        { nullptr, 50000, "50000" }, { "", 50000, "50000" }, { "0", 50000, "50000" }, { "abc", 50000, "50000" },
        { "100", 100, "5000" }, { "-20", -20, "5000" }, { "7000.6kB", 7001, "7001" },
        { "123456789012", 50000, "50000" }, // does not fit 32 bits
    };
    for (const Case& c : cases) {
        // The Error of the round before saved its cap when it ended, so the key has to go before
        // the case without a setting means anything.
        ProgramSettings::remove(Error::appTitle, Error::settingsSection);
        if (c.stored)
            setSetting(QString::fromLatin1(c.stored));
        auto error = std::make_shared<Error>();
        EXPECT_EQ(error->maxFileSize(), c.cap) << c.stored;
        error.reset();
        EXPECT_EQ(setting(), QString::fromLatin1(c.saved)) << c.stored;
    }
}

// Adds a log that exists before the first Error is made. The cap is looked at when an Error
// starts, so these tests write the file and the setting first and make the Error afterwards.
class ErrorCapTest : public ErrorTest
{
protected:
    // A log of numbered lines "line 1" … with CR LF, and a cap of its size plus `over` bytes fewer.
    void writeLog(int lines)
    {
        // SetUp removed the folder, and no Error has run yet that could have made it.
        QDir().mkpath(AppFolders::localAppData() + QStringLiteral("/Orvane"));
        // The file is closed when the helper returns, so its bytes are on disk before a test asks
        // for the size. Opening it for writing also empties a log left by an earlier round.
        QFile file(logFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= lines; ++i)
            file.write("line " + QByteArray::number(i) + "\r\n");
    }
    // The lines as the reader gives them, without CR LF. Both ends are included.
    QList<QByteArray> numbered(int from, int to)
    {
        QList<QByteArray> out;
        for (int i = from; i <= to; ++i)
            out.append("line " + QByteArray::number(i));
        return out;
    }
};

TEST_F(ErrorCapTest, AFileOverTheCapKeepsItsNewerHalfBeforeTheFirstLine)
{
    struct Case
    {
        int lines;
        qint64 capBelowSize; // the cap is the file's size minus this
        int firstKept;
    };
    const Case cases[] = {
        { 11, 1, 6 }, // odd: the middle line stays
        { 10, 1, 6 }, { 11, 0, 1 }, // exactly at the cap: not cut
        { 1, 1, 1 }, // one line stays, over the cap
    };
    for (const Case& c : cases) {
        writeLog(c.lines);
        // Eleven lines take 9 x 8 + 2 x 9 = 90 bytes. A cap of 89 cuts the file and a cap of 90
        // does not, so only a file larger than the cap is cut.
        const qint64 size = QFileInfo(logFilePath()).size();
        setSetting(QString::number(size - c.capBelowSize));
        auto error = std::make_shared<Error>();
        EXPECT_EQ(linesWithoutStamps(), numbered(c.firstKept, c.lines) + bytes({ startLine }))
            << c.lines << " " << c.capBelowSize;
        // The cut works through a temporary file, which must not stay behind, whether the file was
        // cut or left alone.
        EXPECT_FALSE(QFileInfo::exists(AppFolders::localAppData() + QStringLiteral("/Orvane/Temp-Log.txt")));
        error.reset();
    }
}

// The two lines take 16 bytes, under the cap of 100, so the first Error starts without a cut and
// after that lets the file grow. Start, ten entries and stop bring it to 14 lines.
TEST_F(ErrorCapTest, AFileThatGrowsOverTheCapIsCutOnlyByTheNextError)
{
    writeLog(2);
    setSetting(QStringLiteral("100"));
    auto error = std::make_shared<Error>();
    for (int i = 0; i < 10; ++i)
        error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("grow"));
    EXPECT_EQ(linesWithoutStamps().size(), 13);
    error.reset();
    EXPECT_EQ(linesWithoutStamps().size(), 14);
    // The first Error saved its cap as 5000 when it ended. Without setting 100 again the second
    // one would find the file small enough.
    setSetting(QStringLiteral("100"));
    error = std::make_shared<Error>();
    EXPECT_EQ(linesWithoutStamps().size(), 8); // lines 8 to 14, then the new start
}

TEST_F(ErrorCapTest, AReadOnlyLogIsStillCut)
{
    writeLog(4);
    // Putting another file in its place needs rights on the folder and not on the log itself, so
    // the cut can work where opening the log for writing would fail.
    QFile::setPermissions(logFilePath(), QFile::ReadOwner);
    setSetting(QStringLiteral("1"));
    auto error = std::make_shared<Error>();
    // The cut file replaced the read-only one, so the start line could be appended.
    EXPECT_EQ(linesWithoutStamps(), numbered(3, 4) + bytes({ startLine }));
}

// A failed cut costs no line: the log stays whole and the start line is appended to it. The cut
// stays due and is tried before later lines until it works once.
TEST_F(ErrorCapTest, ACutThatFailsShowsTheFailureAndStillWritesTheLine)
{
    writeLog(4);
    // The cut's temporary file cannot be made: its name is taken by a folder.
    QDir().mkpath(AppFolders::localAppData() + QStringLiteral("/Orvane/Temp-Log.txt"));
    setSetting(QStringLiteral("1"));
    // The answer is queued beforehand because the box is shown later, from the event loop, with
    // nobody there to press a button.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    auto error = std::make_shared<Error>();
    EXPECT_EQ(linesWithoutStamps(), numbered(1, 4) + bytes({ startLine }));
    const QList<MessageBox::Prompt> prompts = promptsAfterEvents();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text, QStringLiteral("Log Error - ErrorLog Error LogToFile Path/File access error 75"));

    // The cut is tried again before each later line: still failing, it costs no line and shows
    // no second box; once it can be made, the file is cut before the next line.
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("one"));
    // Four old lines, the start line and "one" make six, so the second attempt failed as well and
    // lost nothing.
    EXPECT_EQ(linesWithoutStamps().size(), 6);
    EXPECT_TRUE(promptsAfterEvents().isEmpty());
    ASSERT_TRUE(QDir(AppFolders::localAppData() + QStringLiteral("/Orvane/Temp-Log.txt")).removeRecursively());
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("two"));
    const QString one = QStringLiteral("<stamp> : Application : Config : M : R : - : one");
    const QString two = QStringLiteral("<stamp> : Application : Config : M : R : - : two");
    EXPECT_EQ(linesWithoutStamps(), numbered(4, 4) + bytes({ startLine, one, two }));
    EXPECT_FALSE(QFileInfo::exists(AppFolders::localAppData() + QStringLiteral("/Orvane/Temp-Log.txt")));

    // Once cut, a file that grows again is left to the next start.
    for (int i = 0; i < 5; ++i)
        error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("grow"));
    // Four lines and five more make nine, though the file is far over its cap of 1 byte: one cut
    // that works is enough for this Error.
    EXPECT_EQ(linesWithoutStamps().size(), 9);
    EXPECT_TRUE(promptsAfterEvents().isEmpty());
}

// A change of path holds from the next line on and moves nothing already written. The folder
// Elsewhere is made on the way, whereas a path with two missing folders fails with 76 in the
// outage test below.
TEST_F(ErrorTest, ChangingThePathMovesTheNextLinesAndCreatesOneMissingFolder)
{
    auto error = makeError();
    const QString other = AppFolders::localAppData() + QStringLiteral("/Elsewhere/Other.txt");
    error->handle().let(QStringLiteral("LogFilePath"), other);
    EXPECT_EQ(error->handle().get(QStringLiteral("LogFilePath")).toString(), other);
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("moved"));
    EXPECT_EQ(
        linesWithoutStamps(other), bytes({ QStringLiteral("<stamp> : Application : Config : M : R : - : moved") }));
    // An empty path writes nothing, and is no failure.
    error->setLogFilePath(QString());
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("nowhere"));
    EXPECT_EQ(linesWithoutStamps(other).size(), 1);
    EXPECT_EQ(linesWithoutStamps(), bytes({ startLine }));
    // Both entries reached the listener, also the one that went to no file.
    EXPECT_EQ(m_seen.size(), 2);
}

// Each written entry, and the log itself for its last line, tells where the line lies in the file:
// lines one after another in a run.
// Another file, or a file that no longer ends where the last line did, begins the next run where
// the line goes; an entry that is not written tells no place.
TEST_F(ErrorTest, EachWrittenEntryTellsWhereItsLineLiesInTheFile)
{
    auto error = makeError();
    // The listener runs before Log returns, so the last entry seen is the one just logged.
    const auto logged = [&](const QString& componant, const QString& text) {
        error->Log(componant, QStringLiteral("M"), QStringLiteral("R"), text);
        return m_seen.isEmpty() ? std::nullopt : m_seen.last().place;
    };
    // The place is a half-open range of bytes: lineStart is the first byte of the line and lineEnd
    // the one after its CR LF, where the next line begins.
    const auto lineAt = [](const LogPlace& place) {
        QFile file(place.path);
        return file.open(QIODevice::ReadOnly) && file.seek(place.lineStart)
            ? file.read(place.lineEnd - place.lineStart)
            : QByteArray();
    };
    // Which file a path leads to now.
    const auto fileAt = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? FileIdentity::of(file) : FileIdentity {};
    };
    const QString first = logFilePath();
    // The size after the start line is the offset at which the first entry has to begin.
    const qint64 afterStart = QFileInfo(first).size();
    const auto one = logged(QStringLiteral("Config"), QStringLiteral("one"));
    const auto two = logged(QStringLiteral("Config"), QStringLiteral("two"));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->path, first);
    EXPECT_TRUE(one->file.isKnown());
    EXPECT_EQ(one->file, fileAt(first));
    EXPECT_EQ(one->lineStart, afterStart);
    EXPECT_EQ(two->lineStart, one->lineEnd);
    EXPECT_EQ(two->lineEnd, QFileInfo(first).size());
    EXPECT_TRUE(lineAt(*two).endsWith(" : two\r\n")) << lineAt(*two).toStdString();
    EXPECT_EQ(two->run, one->run);
    EXPECT_EQ(two->runStart, one->runStart);
    // The run may have begun with an earlier line, such as the start line, so runStart need not be
    // the start of this one.
    EXPECT_LE(one->runStart, one->lineStart);
    EXPECT_FALSE(logged(QStringLiteral("ErrorLog"), QStringLiteral("unwritten")));

    struct Case
    {
        const char* what;
        std::function<void()> before;
        QString path;
    };
    const QString other = AppFolders::localAppData() + QStringLiteral("/Orvane/Other.txt");
    // The cases build on each other. Going back to the first file begins a new run even though
    // nobody touched that file, because another one was written in between. In the last case the
    // file is shorter than the end of the last line.
    const Case cases[] = {
        { "another file", [&] { error->handle().let(QStringLiteral("LogFilePath"), other); }, other },
        { "the first file again", [&] { error->handle().let(QStringLiteral("LogFilePath"), first); }, first },
        { "the file cut shorter", [&] { ASSERT_TRUE(QFile::resize(first, afterStart)); }, first },
    };
    qint32 run = two->run;
    for (const Case& c : cases) {
        c.before();
        // Taken before the line is written. For a file that does not exist yet the size is 0, so
        // its first run begins at 0.
        const qint64 size = QFileInfo(c.path).size();
        const auto place = logged(QStringLiteral("Config"), QString::fromLatin1(c.what));
        ASSERT_TRUE(place) << c.what;
        EXPECT_EQ(place->path, c.path) << c.what;
        EXPECT_EQ(place->file, fileAt(c.path)) << c.what;
        // Run numbers go up by exactly one per change. The first case shows too that the unwritten
        // entry above used up no number.
        EXPECT_EQ(place->run, ++run) << c.what;
        EXPECT_EQ(place->runStart, size) << c.what;
        EXPECT_EQ(place->lineStart, size) << c.what;
        EXPECT_TRUE(lineAt(*place).endsWith(QByteArray(" : ").append(c.what).append("\r\n"))) << c.what;
        // The log tells where its last line lies, as that line's entry does.
        const auto last = LogPlace::fromVariant(error->handle().get(QStringLiteral("LogPlace")));
        ASSERT_TRUE(last) << c.what;
        EXPECT_EQ(std::tuple(last->path, last->run, last->lineStart, last->lineEnd, last->file),
            std::tuple(place->path, place->run, place->lineStart, place->lineEnd, place->file))
            << c.what;
    }
}

// A run goes on in the same file however its path is spelt (a doubled slash, a linked folder);
// LogRuns tells where the last line of each run it asks for lies.
TEST_F(ErrorTest, ARunGoesOnInTheSameFileUnderAnotherNameAndLogRunsTellsWhereEachEnded)
{
    auto error = makeError();
    const QString first = logFilePath();
    const QString folder = QFileInfo(first).path();
    const QString linked = AppFolders::localAppData() + QStringLiteral("/linked-orvane");
    // A link left by an earlier run would make QFile::link fail, and SetUp clears only the Orvane
    // folder.
    QFile::remove(linked);
    ASSERT_TRUE(QFile::link(folder, linked));
    // Removes the link also when an ASSERT below leaves the test early.
    const auto removeLink = qScopeGuard([&] { QFile::remove(linked); });
    const auto logged = [&](const QString& path, const QString& text) {
        error->handle().let(QStringLiteral("LogFilePath"), path);
        error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), text);
        return m_seen.last().place.value_or(LogPlace {});
    };
    const LogPlace one = logged(first, QStringLiteral("one"));
    ASSERT_GT(one.run, 0);
    LogPlace last = one;
    // Three spellings of one file: a doubled slash, the linked folder, and the plain path again.
    for (const QString& other :
        QStringList { folder + QStringLiteral("//Log.txt"), linked + QStringLiteral("/Log.txt"), first }) {
        const LogPlace place = logged(other, other);
        // The run, its start and even the path stay those of the first spelling, and the line
        // begins where the one before it ended. It is the file that decides, not the text of its
        // path.
        EXPECT_EQ(std::tuple(place.path, place.run, place.runStart, place.lineStart),
            std::tuple(first, one.run, one.runStart, last.lineEnd))
            << other.toStdString();
        last = place;
    }
    const LogPlace other = logged(folder + QStringLiteral("/Other.txt"), QStringLiteral("other"));
    EXPECT_EQ(other.run, one.run + 1);
    // Back in the first file the old run is not taken up again: the line to Other.txt ended it, so
    // this is the second new run.
    const LogPlace back = logged(first, QStringLiteral("back"));
    EXPECT_EQ(back.run, one.run + 2);

    // The range asked for is wider than what exists and is answered with the runs there are. If
    // back.run were 3, asking for 0 to 8 would give three places.
    const QVariantList runs = error->handle().call(QStringLiteral("LogRuns"), { 0, back.run + 5 }).toList();
    ASSERT_EQ(runs.size(), back.run);
    // Runs are numbered from 1 and the list from 0, so the place of run n is at n - 1.
    const auto lineEndOf = [&](qsizetype i) { return LogPlace::fromVariant(runs.at(i)).value_or(LogPlace {}); };
    EXPECT_EQ(std::tuple(lineEndOf(one.run - 1).run, lineEndOf(one.run - 1).lineStart, lineEndOf(one.run - 1).lineEnd),
        std::tuple(one.run, last.lineStart, last.lineEnd));
    EXPECT_EQ(std::tuple(lineEndOf(one.run).path, lineEndOf(one.run).lineEnd, lineEndOf(one.run).file),
        std::tuple(other.path, other.lineEnd, other.file));
    EXPECT_NE(other.file, one.file);
    EXPECT_EQ(lineEndOf(one.run + 1).lineEnd, back.lineEnd);
    // Both ends of the range belong to it, so asking from a run to itself gives that one run.
    EXPECT_EQ(error->handle().call(QStringLiteral("LogRuns"), { one.run + 1, one.run + 1 }).toList().size(), 1);
    EXPECT_TRUE(error->handle().call(QStringLiteral("LogRuns"), { back.run + 1, back.run + 9 }).toList().isEmpty());
}

// An outage lasts from the first lost line to the next one that can be written. It shows one box
// however many lines it costs, and the box waits for the event loop so that Log does not hold up
// its caller.
TEST_F(ErrorTest, AnUnwritableLogShowsOneBoxPerOutageAfterTheCallReturned)
{
    auto error = makeError();
    m_seen.clear();
    struct Case
    {
        QString path;
        const char* message;
    };
    // The folder part decides between the errors: no folder in the path or more than one missing
    // level gives 76, and a path that is itself a folder gives 75.
    const Case cases[] = {
        { QStringLiteral("Log.txt"), "Log Error - ErrorLog Error LogToFile Path not found 76" }, // no folder part
        { AppFolders::localAppData() + QStringLiteral("/No/Such/Log.txt"),
            "Log Error - ErrorLog Error LogToFile Path not found 76" },
        { AppFolders::localAppData() + QStringLiteral("/Orvane"),
            "Log Error - ErrorLog Error LogToFile Path/File access error 75" },
    };
    for (const Case& c : cases) {
        error->setLogFilePath(c.path);
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        for (int i = 0; i < 3; ++i)
            error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("lost"));
        // No box while the calls ran: it comes once they have returned, and only one.
        EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
        const QList<MessageBox::Prompt> prompts = promptsAfterEvents();
        ASSERT_EQ(prompts.size(), 1) << c.message;
        EXPECT_EQ(prompts.first().text, QString::fromLatin1(c.message));
        EXPECT_EQ(prompts.first().buttons, MessageBox::Buttons::Ok);
        // Once a line could be written again, the next outage shows its box again.
        error->setLogFilePath(logFilePath());
        error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("back"));
    }
    // Every entry still reached the listener, and each outage's lost lines were noted in the
    // file, and to the listener, with the line that could be written again.
    EXPECT_EQ(m_seen.size(), 15);
    const QList<QByteArray> lines = linesWithoutStamps();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines.at(1).startsWith("<stamp> : System : ErrorLog : Error : LogToFile : 76 : 3 lines were not written from "))
        << lines.at(1).constData();
    EXPECT_TRUE(lines.at(1).endsWith(" on: Path not found")) << lines.at(1).constData();
    EXPECT_TRUE(lines.at(5).endsWith(" on: Path/File access error")) << lines.at(5).constData();
}

// A line goes into the file whole or not at all. With ten bytes of room a part of it would fit,
// and that part must not stay, or the next line would be joined to it.
TEST_F(ErrorTest, ALineThatDoesNotFitIsLeftOutWholeAndTheLossIsWrittenOnceSpaceIsBack)
{
    // The note names the time from which lines were lost. With the clock fixed at 7 March 2026,
    // 09:05:04, that text can be compared literally.
    LogEntry::setClock([] { return *AutomationDateTime::make(2026, 3, 7, 9, 5, 4); });
    auto error = makeError();
    m_seen.clear();
    // The raw bytes are kept, not the lines, so that even one stray byte would show.
    const QByteArray before = test::readFile(logFilePath());
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    {
        // Room for a part of a line only.
        const test::FileSizeCap full(rlim_t(before.size() + 10));
        for (int i = 0; i < 3; ++i)
            error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("lost"));
        // No part of a line was left behind.
        EXPECT_EQ(test::readFile(logFilePath()), before);
    }
    const QList<MessageBox::Prompt> prompts = promptsAfterEvents();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text, QStringLiteral("Log Error - ErrorLog Error LogToFile Disk full 61"));
    EXPECT_EQ(m_seen.size(), 3);

    // Space is back: the loss is noted with the next line, on lines of their own, and only once.
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("back"));
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("again"));
    const QString note = QStringLiteral(
        "<stamp> : System : ErrorLog : Error : LogToFile : 61 : 3 lines were not written from 07/03/26 09:05:04 on: Disk full");
    EXPECT_EQ(linesWithoutStamps(),
        bytes({ startLine, note, QStringLiteral("<stamp> : Application : Config : M : R : - : back"),
            QStringLiteral("<stamp> : Application : Config : M : R : - : again") }));
    // Viewers got the note as well, before the line it came with.
    ASSERT_EQ(m_seen.size(), 6);
    EXPECT_EQ(test::withoutStamp(m_seen.at(3).text.toUtf8()), note.toUtf8());
}

// A line end is added first when the file does not end with one, as after a write that was broken
// off. The torn text then stays a line of its own and does not swallow the next entry.
TEST_F(ErrorTest, ALineLeftWithoutItsEndIsEndedBeforeTheNextLine)
{
    auto error = makeError();
    {
        QFile file(logFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write("torn");
    }
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("next"));
    EXPECT_EQ(linesWithoutStamps(),
        bytes({ startLine, QStringLiteral("torn"), QStringLiteral("<stamp> : Application : Config : M : R : - : next") }));
}

TEST_F(ErrorTest, TheLogIsMadeReadableByItsOwnerOnly)
{
    std::shared_ptr<Error> error;
    {
        // The rights of a file are settled when it is made, so the umask has to be in force while
        // the Error is constructed. The check after the block then reads what the file was given.
        const test::UsualUmask umask;
        error = makeError();
    }
    EXPECT_EQ(test::othersAccess(logFilePath()), 0);
}

// The second Error finds the first one's start line and "first 1" over the cap of 1 byte, drops
// the older and adds its own start line. That the first Error's later lines turn up in the cut
// file shows that it goes on in the file now at the path, not in the one that was replaced.
TEST_F(ErrorTest, TwoLiveErrorsAppendWholeLinesToOneFile)
{
    // The first Error finds no log and has nothing to cut, and its later lines cause no cut
    // either. Only the start of the second one halves the file.
    setSetting(QStringLiteral("1"));
    auto first = std::make_shared<Error>();
    first->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("first 1"));
    // The second cuts the file before its start line while the first still writes to it.
    auto second = std::make_shared<Error>();
    for (int i = 2; i <= 3; ++i) {
        first->Log(
            QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("first %1").arg(i));
        second->Log(
            QStringLiteral("Stowlet"), QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("second %1").arg(i));
    }
    first.reset();
    second.reset();
    EXPECT_EQ(linesWithoutStamps(),
        bytes({ QStringLiteral("<stamp> : Application : Config : M : R : - : first 1"), startLine,
            QStringLiteral("<stamp> : Application : Config : M : R : - : first 2"),
            QStringLiteral("<stamp> : Application : Stowlet : M : R : - : second 2"),
            QStringLiteral("<stamp> : Application : Config : M : R : - : first 3"),
            QStringLiteral("<stamp> : Application : Stowlet : M : R : - : second 3"), stopLine, stopLine }));
}

// The description is cut at maxFieldLength and a mark gives its full length, here 10 x 1024 x 1024
// = 10485760 characters. The entry is still one line and one event.
TEST_F(ErrorTest, AHugeDescriptionIsOneLineCutWithAMark)
{
    auto error = makeError();
    const QString huge(10 * 1024 * 1024, u'x');
    error->Log(QStringLiteral("Config"), QStringLiteral("M"), QStringLiteral("R"), huge);
    const QList<QByteArray> lines = linesWithoutStamps();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1),
        (QStringLiteral("<stamp> : Application : Config : M : R : - : ") + huge.left(LogEntry::maxFieldLength)
            + QStringLiteral(" [cut, 10485760 characters in all]"))
            .toUtf8());
    ASSERT_EQ(m_seen.size(), 1);
}

// The CR and LF in the description are written as the visible characters \r\n, so text from a
// caller cannot look like an entry of its own. The ü goes into the file as UTF-8, whatever the
// locale.
TEST_F(ErrorTest, OneCallWritesOneLineInUtf8WhateverItsFieldsHold)
{
    auto error = makeError();
    error->Log(QStringLiteral("Config"), QStringLiteral("Modül"), QStringLiteral("R"),
        QStringLiteral("two\r\n01/01/26 00:00:00 : Application : Stowlet : M : R : - : forged"));
    EXPECT_EQ(linesWithoutStamps(),
        bytes({ startLine,
            QStringLiteral("<stamp> : Application : Config : Modül : R : - : two\\r\\n01/01/26 00:00:00 : Application : "
                           "Stowlet : M : R : - : forged") }));
}

TEST_F(ErrorTest, GetLogLocationNamesAFileInTheOrvaneFolderAndMakesTheFolder)
{
    auto error = makeError();
    // The constructor made the folder for its start line. It is removed again so that only
    // GetLogLocation can have made the one found below.
    QDir(AppFolders::localAppData() + QStringLiteral("/Orvane")).removeRecursively();
    EXPECT_EQ(error->handle().call(QStringLiteral("GetLogLocation"), { QStringLiteral("Other.txt") }).toString(),
        AppFolders::localAppData() + QStringLiteral("/Orvane/Other.txt"));
    EXPECT_TRUE(QFileInfo(AppFolders::localAppData() + QStringLiteral("/Orvane")).isDir());
}

// Saving the cap is one step of the Error's end. When it fails, the leak report still reaches the
// listener and the Stop line still reaches the file.
TEST_F(ErrorTest, ASettingThatCannotBeSavedCostsNeitherLeakReportNorStopLine)
{
    auto error = makeError();
    error->Initialize(QStringLiteral("Store"), QStringLiteral("Stowlet"));
    m_seen.clear();
    // The settings file's name is taken by a folder.
    QDir().mkpath(ProgramSettings::filePath(Error::appTitle));
    error.reset();
    EXPECT_EQ(m_seen.size(), 2);
    EXPECT_EQ(linesWithoutStamps(), bytes({ startLine, stopLine }));
    // The folder would keep later tests from storing their settings. The checks above are EXPECTs,
    // which do not leave the test, so this line is reached when they fail too.
    QDir(ProgramSettings::filePath(Error::appTitle)).removeRecursively();
}

} // namespace
