// Reading missed lines back from log files: only as many as asked, newest kept, in file order, a
// line across the reader's chunks whole, and a stretch that cannot be read said once in its place.
#include "errorviewer/LogStretchReader.h"

#include "tests/support/PrintQString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
    static QStringList texts(const std::vector<LogStretchReader::Item>& items)
    {
        QStringList out;
        for (const LogStretchReader::Item& item : items)
            out.append(item.failure.isEmpty() ? item.line : QStringLiteral("! ") + item.failure);
        return out;
    }

    QTemporaryDir m_dir;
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
        { "all of a stretch", { { path("A.txt"), a.at(10), a.at(300), {} } }, 1000, lines.mid(10) },
        { "the newest only", { { path("A.txt"), a.at(0), a.at(300), {} } }, 120, lines.mid(180) },
        { "an empty line left out, across files",
            { { path("A.txt"), a.at(298), a.at(300), {} }, { path("B.txt"), b.at(0), b.at(3), {} } }, 1000,
            lines.mid(298) + QStringList { "b1", "b2" } },
        { "the newest across files",
            { { path("A.txt"), a.at(0), a.at(300), {} }, { path("B.txt"), b.at(0), b.at(3), {} } }, 3,
            { lines.at(299), "b1", "b2" } },
        { "an empty stretch", { { path("A.txt"), a.at(5), a.at(5), {} } }, 1000, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(LogStretchReader::lastItems(c.stretches, c.maxItems)), c.expected) << c.what;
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
        { "a missing file", { path("Gone.txt"), 0, 50, {} }, QStringLiteral("the file is missing") },
        { "a file shorter than the stretch", { path("A.txt"), a.at(1), a.at(2) + 10, {} },
            QStringLiteral("the file was cut or made anew since") },
        { "lines known to be gone", { path("A.txt"), a.at(0), a.at(1), QStringLiteral("gone") },
            QStringLiteral("gone") },
    };
    for (const Case& c : cases) {
        const std::vector<LogStretchReader::Item> items = LogStretchReader::lastItems(
            { { path("A.txt"), a.at(0), a.at(1), {} }, c.unreadable, { path("B.txt"), b.at(0), b.at(1), {} } }, 10);
        EXPECT_EQ(texts(items), QStringList({ "a1", QStringLiteral("! ") + c.failure, "b1" })) << c.what;
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(
            std::tuple(items[1].stretch.path, items[1].stretch.from), std::tuple(c.unreadable.path, c.unreadable.from))
            << c.what;
    }
}

} // namespace
