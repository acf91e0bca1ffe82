// The log entry: its three line forms, the regional time stamp taken at each read, and Number.
#include "platform/runtime/AutomationDateTime.h"
#include "errorlog/LogEntry.h"
#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Pins the entry's clock for each test and builds entries with known fields, so that whole lines
// can be compared as text.
class LogEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The result is dereferenced unchecked, so the date must be a valid one. Day 7 and month 3
        // differ, which makes a swapped order show.
        m_clock = *AutomationDateTime::make(2026, 3, 7, 9, 5, 4);
        // The lambda reads m_clock at each call, so a test moves time just by assigning to it.
        LogEntry::setClock([this] { return m_clock; });
    }
    // The clock is shared by all entries and its lambda captures this fixture, so it must be
    // replaced before the fixture is destroyed.
    void TearDown() override { LogEntry::setClock({}); }

    std::shared_ptr<LogEntry> entry(
        const QString& type, qint16 number, const QString& description = QStringLiteral("Boom"))
    {
        auto e = std::make_shared<LogEntry>();
        e->setComponant(QStringLiteral("Config"));
        e->setModule(QStringLiteral("ConfigEntry"));
        e->setRoutine(QStringLiteral("SetContent"));
        e->setDescription(description);
        e->setErrorType(type);
        e->setNumber(number);
        return e;
    }

    AutomationDate m_clock;
};

TEST_F(LogEntryTest, TextTakesTheFormChosenByErrorTypeThenNumber)
{
    // The stamp is formatted when the text is read, so the pinned locale has to live until the
    // last read.
    test::PinnedLocale locale("en_GB");
    struct Case
    {
        const char* type;
        qint16 number;
        const char* line;
    };
    // With no type, number 0 gives "Application" and "-", while any other number gives "System"
    // and the number. The -5 case shows that the test is for non-zero, not for positive.
    const Case cases[] = {
        { "", 0, "07/03/26 09:05:04 : Application : Config : ConfigEntry : SetContent : - : Boom" },
        { "", 13, "07/03/26 09:05:04 : System : Config : ConfigEntry : SetContent : 13 : Boom" },
        { "", -5, "07/03/26 09:05:04 : System : Config : ConfigEntry : SetContent : -5 : Boom" },
        // A set error type wins over a number, which then shows as "-".
        { "Remaining Objects", 7,
            "07/03/26 09:05:04 : Remaining Objects : Config : ConfigEntry : SetContent : - : Boom" },
    };
    for (const Case& c : cases) {
        const auto e = entry(QString::fromLatin1(c.type), c.number);
        EXPECT_EQ(e->handle().get(QStringLiteral("Text")).toString(), QString::fromLatin1(c.line)) << c.line;
    }
}

TEST_F(LogEntryTest, EmptyFieldsKeepTheirSeparators)
{
    test::PinnedLocale locale("en_GB");
    LogEntry start;
    start.setComponant(QStringLiteral("Config"));
    start.setErrorType(QStringLiteral("Start"));
    // Module and Routine are unset, yet their separators stay. Fields can thus be found by
    // position, as the viewer does when it takes the component from section 2 of a line split at "
    // : ".
    EXPECT_EQ(start.text(), QStringLiteral("07/03/26 09:05:04 : Start : Config :  :  : - : "));
}

TEST_F(LogEntryTest, EveryFieldStaysOnTheOneLineWithItsBreaksAndControlsEscaped)
{
    test::PinnedLocale locale("en_GB");
    struct Case
    {
        QString description;
        const char* written;
    };
    const Case cases[] = {
        // A forged entry after a line break stays part of this one.
        { QStringLiteral("x\r\n07/03/26 09:05:04 : Application : Stowlet : M : R : - : forged"),
            "x\\r\\n07/03/26 09:05:04 : Application : Stowlet : M : R : - : forged" },
        { QStringLiteral("a\tb\x1b[2Jc\x7f"), "a\\tb\\x1b[2Jc\\x7f" },
        { QStringLiteral("one\u0085two\u2028three\u2029four"), "one\\x85two\\u2028three\\u2029four" },
        { QStringLiteral("Modül C:\\Temp \u00e9"), "Modül C:\\Temp \u00e9" },
    };
    for (const Case& c : cases) {
        const QString text = entry({}, 0, c.description)->text();
        // The expected text is decoded as UTF-8, since the last case holds letters outside ASCII.
        EXPECT_EQ(text, QStringLiteral("07/03/26 09:05:04 : Application : Config : ConfigEntry : SetContent : - : ")
                + QString::fromUtf8(c.written));
    }
    // The other fields, the error type included, are written the same way.
    const auto e = entry(QStringLiteral("Start\nX"), 0);
    e->setComponant(QStringLiteral("C\n"));
    e->setModule(QStringLiteral("M\r"));
    // The null character is appended as a QChar; it must come out as \x00 and not end the line
    // early.
    e->setRoutine(QStringLiteral("R") + QChar(0));
    EXPECT_EQ(e->text(), QStringLiteral("07/03/26 09:05:04 : Start\\nX : C\\n : M\\r : R\\x00 : - : Boom"));
}

TEST_F(LogEntryTest, AnOverlongFieldIsCutWithAMark)
{
    test::PinnedLocale locale("en_GB");
    const qsizetype max = LogEntry::maxFieldLength;
    const QString prefix = QStringLiteral("07/03/26 09:05:04 : Application : Config : ConfigEntry : SetContent : - : ");
    // A field of exactly the maximum length is still written whole, without a mark.
    EXPECT_EQ(entry({}, 0, QString(max, u'x'))->text(), prefix + QString(max, u'x'));
    // The mark comes on top of the characters kept and gives the full length: 10 * 1024 * 1024 =
    // 10485760.
    EXPECT_EQ(entry({}, 0, QString(10 * 1024 * 1024, u'x'))->text(),
        prefix + QString(max, u'x') + QStringLiteral(" [cut, 10485760 characters in all]"));
    // A character of two halves at the cut is left out whole.
    const QString pair = QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units, so the text has max + 1 units and a plain cut at max would
    // keep half of it. Only max - 1 units stay, while the mark still counts max + 1.
    const QString split = QString(max - 1, u'x') + pair;
    EXPECT_EQ(entry({}, 0, split)->text(),
        prefix + QString(max - 1, u'x') + QStringLiteral(" [cut, %1 characters in all]").arg(max + 1));
    // The entry itself keeps what it was given.
    EXPECT_EQ(entry({}, 0, split)->description(), split);
}

TEST_F(LogEntryTest, TheStampUsesTheRegionalSeparators)
{
    test::PinnedLocale locale("de_DE");
    // The stamp is 17 characters long: 8 for the date, a space and 8 for the time. Only the date's
    // separators differ from the British form.
    EXPECT_EQ(entry({}, 0)->text().left(17), QStringLiteral("07.03.26 09:05:04"));
}

TEST_F(LogEntryTest, TheStampIsTheClockAtEachReadNotTheEntryTime)
{
    test::PinnedLocale locale("en_GB");
    const auto e = entry({}, 0);
    e->setDateTime(m_clock);
    const QString first = e->text();
    // Moves the pinned clock on by one minute; the entry itself is not touched.
    m_clock = *AutomationDateTime::make(2026, 3, 7, 9, 6, 4);
    EXPECT_EQ(e->text().left(17), QStringLiteral("07/03/26 09:06:04"));
    // Everything after the 17 characters of the stamp must be the same in both reads.
    EXPECT_EQ(first.mid(17), e->text().mid(17));
    EXPECT_EQ(e->handle().get(QStringLiteral("DateTime")).value<AutomationDate>(),
        *AutomationDateTime::make(2026, 3, 7, 9, 5, 4));
}

TEST_F(LogEntryTest, ANewEntryIsEmptyWithNumberZero)
{
    // The temporary shared pointer is gone after this statement, so the handle alone has to keep
    // the entry alive.
    const ObjectHandle e = std::make_shared<LogEntry>()->handle();
    EXPECT_EQ(e.get(QStringLiteral("Number")).toString(), QStringLiteral("0"));
    EXPECT_EQ(e.get(QStringLiteral("DateTime")).value<AutomationDate>(), AutomationDate {});
    for (const char* name : { "Componant", "Module", "Description", "ErrorType", "Routine" })
        EXPECT_EQ(e.get(QString::fromLatin1(name)).toString(), QString()) << name;
}

TEST_F(LogEntryTest, NumberTakesAWholeSixteenBitNumberAndIgnoresAnythingElse)
{
    test::PinnedLocale locale("en_GB");
    struct Case
    {
        QVariant value;
        const char* read;
    };
    // Each case starts from 12.
    const Case cases[] = {
        { QStringLiteral("42"), "42" },
        { QStringLiteral("-32768"), "-32768" },
        { QStringLiteral("2.5"), "2" }, // half to even
        { QStringLiteral("3.5"), "4" },
        { 99, "99" },
        { QStringLiteral("abc"), "12" },
        { QStringLiteral("32768"), "12" },
        { 100000, "12" },
        { QStringLiteral(""), "12" },
        { QVariant::fromValue(nullptr), "12" },
    };
    for (const Case& c : cases) {
        const ObjectHandle e = std::make_shared<LogEntry>()->handle();
        // Starting from 12 rather than a new entry's 0 tells an ignored value from one that was
        // stored as zero.
        e.let(QStringLiteral("Number"), QStringLiteral("12"));
        // A value that cannot be taken is dropped silently: the caller gets no error and the old
        // number stays.
        EXPECT_NO_THROW(e.let(QStringLiteral("Number"), c.value)) << c.value.toString().toStdString();
        EXPECT_EQ(e.get(QStringLiteral("Number")).toString(), QString::fromLatin1(c.read))
            << c.value.toString().toStdString();
    }
}

TEST_F(LogEntryTest, TextIsReadOnly)
{
    const ObjectHandle e = std::make_shared<LogEntry>()->handle();
    // Unlike a bad Number, a write to Text must fail loudly; the kind of exception is left open.
    EXPECT_ANY_THROW(e.let(QStringLiteral("Text"), QStringLiteral("x")));
}

} // namespace
