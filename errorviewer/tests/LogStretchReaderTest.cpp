// Reading missed lines back from log files: only as many as asked, newest kept, in file order, a
// line across the reader's chunks whole, a line ended as the view ends one, only from the file the
// lines were written to (the one kept open too, wherever its path leads), and neighbouring
// stretches that cannot be read said once in their place.
#include "errorviewer/LogStretchReader.h"

#include "tests/support/PrintQString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class LogStretchReaderTest : public testing::Test
{
protected:
    // Writes the lines, each with a CR LF, and gives the place where each begins and the end.
    QList<qint64> write(const QString& name, const QStringList& lines)
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QList<qint64> starts;
        for (const QString& line : lines) {
            starts.append(file.pos());
            file.write(line.toUtf8() + "\r\n");
        }
        starts.append(file.pos());
        return starts;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    LogStretch stretch(const QString& name, qint64 from, qint64 to, const QString& lost = {}, FileIdentity file = {}) const
    {
        return { path(name), from, to, lost, file };
    }
    // Which file the path leads to now.
    FileIdentity identity(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? FileIdentity::of(file) : FileIdentity {};
    }
    static QStringList texts(const std::vector<LogStretchReader::Item>& items)
    {
        QStringList out;
        for (const LogStretchReader::Item& item : items)
            out.append(item.failure.isEmpty() ? item.line : QStringLiteral("! ") + item.failure);
        return out;
    }

    QTemporaryDir m_dir;
    LogStretchReader m_reader;
};

TEST_F(LogStretchReaderTest, ReadsTheNewestLinesInFileOrderAcrossChunksAndFiles)
{
    // Lines long enough that several cross the reader's 64 KB chunks.
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("line %1 ").arg(i) + QString(700 + i, QChar(u'é')));
    const QList<qint64> a = write(QStringLiteral("A.txt"), lines);
    const QList<qint64> b = write(QStringLiteral("B.txt"), { QStringLiteral("b1"), QString(), QStringLiteral("b2") });

    struct Case
    {
        const char* what;
        std::vector<LogStretch> stretches;
        qsizetype maxItems;
        QStringList expected;
    };
    const Case cases[] = {
        { "all of a stretch", { stretch(QStringLiteral("A.txt"), a.at(10), a.at(300)) }, 1000, lines.mid(10) },
        { "the newest only", { stretch(QStringLiteral("A.txt"), a.at(0), a.at(300)) }, 120, lines.mid(180) },
        { "an empty line left out, across files",
            { stretch(QStringLiteral("A.txt"), a.at(298), a.at(300)), stretch(QStringLiteral("B.txt"), b.at(0), b.at(3)) }, 1000,
            lines.mid(298) + QStringList { "b1", "b2" } },
        { "the newest across files",
            { stretch(QStringLiteral("A.txt"), a.at(0), a.at(300)), stretch(QStringLiteral("B.txt"), b.at(0), b.at(3)) }, 3,
            { lines.at(299), "b1", "b2" } },
        { "an empty stretch", { stretch(QStringLiteral("A.txt"), a.at(5), a.at(5)) }, 1000, {} },
        { "the file named by its identity",
            { { path("A.txt"), a.at(299), a.at(300), {}, identity(QStringLiteral("A.txt")) } }, 1000,
            { lines.at(299) } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(m_reader.lastItems(c.stretches, c.maxItems)), c.expected) << c.what;
}

// One rule for the end of a line, the view's: a CR, an LF or a CR LF; also where a chunk ends
// between the CR and the LF, and for a line longer than many chunks.
TEST_F(LogStretchReaderTest, ALineEndsAtACrAnLfOrACrLf)
{
    const QByteArray longLine(1024 * 1024, 'x');
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QStringList expected;
    };
    const Case cases[] = {
        { "CR alone", "one\rtwo\rthree\r", { "one", "two", "three" } },
        { "LF alone", "one\ntwo\n", { "one", "two" } },
        { "CR LF, a CR before it, no end at all", "one\r\ntwo\r\r\nthree", { "one", "two", "three" } },
        { "a CR LF across two chunks", QByteArray(64 * 1024 - 5, 'a') + "\r\nb\r\n",
            { QString(64 * 1024 - 5, u'a'), "b" } },
        { "a line of a megabyte", "first\r\n" + longLine + "\r\nlast\r\n",
            { "first", QString::fromLatin1(longLine), "last" } },
    };
    for (const Case& c : cases) {
        QFile file(path("Ends.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(texts(m_reader.lastItems({ stretch(QStringLiteral("Ends.txt"), 0, c.bytes.size()) }, 1000)), c.expected)
            << c.what;
    }
}

TEST_F(LogStretchReaderTest, AStretchThatCannotBeReadIsSaidOnceInItsPlace)
{
    const QList<qint64> a = write(QStringLiteral("A.txt"), { QStringLiteral("a1"), QStringLiteral("a2") });
    const QList<qint64> b = write(QStringLiteral("B.txt"), { QStringLiteral("b1") });
    struct Case
    {
        const char* what;
        LogStretch unreadable;
        QString failure;
    };
    const Case cases[] = {
        { "a missing file", stretch(QStringLiteral("Gone.txt"), 0, 50), QStringLiteral("the file is missing") },
        { "a file shorter than the stretch", stretch(QStringLiteral("A.txt"), a.at(1), a.at(2) + 10),
            QStringLiteral("the file was cut or made anew since") },
        { "lines known to be gone", stretch(QStringLiteral("A.txt"), a.at(0), a.at(1), QStringLiteral("gone")),
            QStringLiteral("gone") },
        // Other lines lie there, and as many bytes: none of them is read.
        { "another file at the path", { path("A.txt"), a.at(0), a.at(1), {}, identity(QStringLiteral("B.txt")) },
            QStringLiteral("the file they were written to is no longer at that path") },
    };
    for (const Case& c : cases) {
        const std::vector<LogStretchReader::Item> items = m_reader.lastItems(
            { stretch(QStringLiteral("A.txt"), a.at(0), a.at(1)), c.unreadable, stretch(QStringLiteral("B.txt"), b.at(0), b.at(1)) }, 10);
        EXPECT_EQ(texts(items), QStringList({ "a1", QStringLiteral("! ") + c.failure, "b1" })) << c.what;
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(
            std::tuple(items[1].stretch.path, items[1].stretch.from), std::tuple(c.unreadable.path, c.unreadable.from))
            << c.what;
    }
}

// Stretches next to one another that are lost for one reason are one item, which names the newest
// and counts them; a line read between them, or another reason, parts them.
TEST_F(LogStretchReaderTest, NeighbouringStretchesLostForOneReasonAreOneItem)
{
    const QList<qint64> a = write(QStringLiteral("A.txt"), { QStringLiteral("a1") });
    const auto lost = [&](const QString& name, qint64 from, const char* why) {
        return stretch(name, from, from + 10, QString::fromLatin1(why));
    };
    std::vector<LogStretch> stretches;
    for (int i = 0; i < 10000; ++i)
        stretches.push_back(lost(i % 2 ? QStringLiteral("A.txt") : QStringLiteral("B.txt"), i, "cut"));
    stretches.push_back(lost(QStringLiteral("A.txt"), 0, "forgotten"));
    stretches.push_back(stretch(QStringLiteral("A.txt"), a.at(0), a.at(1)));
    stretches.push_back(lost(QStringLiteral("A.txt"), 20, "cut"));
    stretches.push_back(lost(QStringLiteral("A.txt"), 30, "cut"));

    const std::vector<LogStretchReader::Item> items = m_reader.lastItems(stretches, 2000);
    EXPECT_EQ(texts(items), QStringList({ "! cut", "! forgotten", "a1", "! cut" }));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(std::tuple(items[0].stretchCount, items[0].paths.size(), items[0].stretch.from),
        std::tuple(qsizetype(10000), qsizetype(2), qint64(9999)));
    EXPECT_EQ(std::tuple(items[3].stretchCount, items[3].paths.size(), items[3].stretch.from),
        std::tuple(qsizetype(2), qsizetype(1), qint64(30)));
}

// The file kept open is read for its lines after another file took its path, or after it was
// renamed or removed; a file that is no longer at its path when it is to be kept is not.
TEST_F(LogStretchReaderTest, TheFileKeptIsReadWhereverItsPathLeads)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "another file of the same size put in its place",
            [&] {
                write(QStringLiteral("New.txt"), { QStringLiteral("n1"), QStringLiteral("n2") });
                ASSERT_EQ(std::rename(QFile::encodeName(path("New.txt")), QFile::encodeName(path("Log.txt"))), 0);
            } },
        { "renamed",
            [&] { ASSERT_TRUE(QDir(m_dir.path()).rename(QStringLiteral("Log.txt"), QStringLiteral("Old.txt"))); } },
        { "removed", [&] { ASSERT_TRUE(QFile::remove(path("Log.txt"))); } },
    };
    for (const Case& c : cases) {
        QFile::remove(path("Log.txt"));
        QFile::remove(path("Old.txt"));
        const QList<qint64> lines = write(QStringLiteral("Log.txt"), { QStringLiteral("a1"), QStringLiteral("a2") });
        const LogStretch written
            = stretch(QStringLiteral("Log.txt"), lines.at(0), lines.at(2), {}, identity(QStringLiteral("Log.txt")));
        m_reader.keepFile(written.path, written.file);
        c.change();
        EXPECT_EQ(texts(m_reader.lastItems({ written }, 10)), QStringList({ "a1", "a2" })) << c.what;
    }
}

// A file that is no longer at its path when it is to be kept is not kept, nor read.
TEST_F(LogStretchReaderTest, AFileKeptTooLateIsNotRead)
{
    const QList<qint64> a = write(QStringLiteral("Log.txt"), { QStringLiteral("a1"), QStringLiteral("a2") });
    const LogStretch written
        = stretch(QStringLiteral("Log.txt"), a.at(0), a.at(2), {}, identity(QStringLiteral("Log.txt")));
    ASSERT_TRUE(QDir(m_dir.path()).rename(QStringLiteral("Log.txt"), QStringLiteral("First.txt")));
    write(QStringLiteral("Log.txt"), { QStringLiteral("x1"), QStringLiteral("x2") });
    m_reader.keepFile(written.path, written.file);
    EXPECT_EQ(texts(m_reader.lastItems({ written }, 10)),
        QStringList { QStringLiteral("! the file they were written to is no longer at that path") });
}

} // namespace
