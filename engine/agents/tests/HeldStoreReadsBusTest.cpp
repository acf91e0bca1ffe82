// An archive of several yearly stores, one of them held exclusively by another program: what the
// backup manager's grid asks of each period, asked of the engine on the private bus. Every other
// store answers as it does without the hold, never busy; only the held store's answers may be
// busy failures, and they name that store's file.
#include "engine/agents/tests/RunCallsFixture.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Error.h"
#include "tests/support/PrintQString.h"

using namespace qv;
using namespace qv::test;

namespace {

// What the grid shows of a period, read one member at a time.
struct Cell
{
    const char* member;
    std::function<QString(const PeriodRef&)> read;
};

const Cell s_cells[] = {
    { "FolderName", [](const PeriodRef& period) { return period.FolderName(); } },
    { "FileSize", [](const PeriodRef& period) { return QString::number(period.FileSize()); } },
    { "SourceReleased", [](const PeriodRef& period) { return QVariant(period.SourceReleased()).toString(); } },
    { "BackupRecorded", [](const PeriodRef& period) { return QString::number(period.BackupRecorded().days); } },
    { "BackupLocated", [](const PeriodRef& period) { return QString::number(period.BackupLocated().days); } },
    { "Watermark", [](const PeriodRef& period) { return QString::number(period.Watermark().days); } },
    { "IntegrityCheck", [](const PeriodRef& period) { return QVariant(period.IntegrityCheck()).toString(); } },
    { "BackupStatus", [](const PeriodRef& period) { return QString::number(qint32(period.BackupStatus())); } },
};

struct Answer
{
    QString value;
    QString failure;
    qint64 tookMs = 0;
    bool failed() const { return !failure.isNull(); }
};

// Each cell of each period, row by row.
QList<QList<Answer>> readGrid(const QList<PeriodRef>& periods)
{
    QList<QList<Answer>> rows;
    for (const PeriodRef& period : periods) {
        QList<Answer> row;
        for (const Cell& cell : s_cells) {
            Answer answer;
            const qint64 asked = nowMs();
            try {
                answer.value = cell.read(period);
            } catch (const AutomationError& failure) {
                answer.failure = failure.description();
            }
            answer.tookMs = nowMs() - asked;
            row.append(answer);
        }
        rows.append(row);
    }
    return rows;
}

class HeldStoreReadsBusTest : public RunCallsFixture
{
protected:
    // Mails received in each of the years, a few each, in a "Bulk" folder at the top of the
    // mailbox; answers its path.
    static QString addMailOverYears(const QList<int>& years, int perYear)
    {
        const ProfileSession profile;
        const auto folder = profile.mailbox()->folders()->add(QStringLiteral("Bulk"), outlook::NameSpace::FolderInbox);
        for (const int year : years) {
            for (int i = 1; i <= perYear; ++i) {
                const auto mail = folder->items()->add(outlook::Folder::MailItems);
                mail->setSubject(QStringLiteral("Mail %1 of %2").arg(i).arg(year));
                mail->setProperty(QStringLiteral("ReceivedTime"), QDateTime(QDate(year, 3, i), QTime(10, 0)));
                mail->save();
            }
        }
        return folder->folderPath();
    }
};

TEST_F(HeldStoreReadsBusTest, TheOtherStoresAnswerAsWithoutTheHoldAndOnlyTheHeldOneIsBusy)
{
    const QList<int> years { 2020, 2021, 2022, 2023, 2024 };
    const QString bulk = addMailOverYears(years, 3);
    startEngine([&](const ObjectHandle& agent) { ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool()); });
    ASSERT_TRUE(firstRun());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded >= m_ticksStarted; }, waitMsecs));
    const QList<PeriodRef> periods = m_engine.History().Periods().Items();
    ASSERT_GE(periods.size(), years.size());
    QStringList files;
    for (const PeriodRef& period : periods)
        files << QFileInfo(period.FullFileName()).absoluteFilePath();

    const QList<QList<Answer>> unheld = readGrid(periods);
    for (qsizetype row = 0; row < unheld.size(); ++row) {
        for (qsizetype column = 0; column < unheld[row].size(); ++column)
            ASSERT_FALSE(unheld[row][column].failed()) << s_cells[column].member << ": " << unheld[row][column].failure.toStdString();
    }

    const qsizetype heldRow = periods.size() / 2;
    const qsizetype logBefore = logText().size();
    QList<QList<Answer>> during;
    {
        const OtherStoreProgram held(QStringLiteral("lock-exclusive"), files.at(heldRow));
        ASSERT_TRUE(held.isReady());
        during = readGrid(periods);
    }
    for (qsizetype row = 0; row < during.size(); ++row) {
        SCOPED_TRACE(files.at(row).toStdString());
        for (qsizetype column = 0; column < during[row].size(); ++column) {
            const Answer& answer = during[row][column];
            const char* member = s_cells[column].member;
            if (row == heldRow) {
                // Busy, naming the held file, or what the period holds without reading the file.
                if (answer.failed())
                    EXPECT_EQ(outlook::Error::busyFile(answer.failure), files.at(row)) << member << ": " << answer.failure.toStdString();
                else if (QLatin1String(member) == QLatin1String("SourceReleased"))
                    EXPECT_EQ(answer.value, QStringLiteral("false"));
                else
                    EXPECT_EQ(answer.value, unheld[row][column].value) << member;
                continue;
            }
            EXPECT_FALSE(answer.failed()) << member << ": " << answer.failure.toStdString();
            EXPECT_EQ(answer.value, unheld[row][column].value) << member;
        }
    }
    qint64 freeMs = 0;
    qint64 heldMs = 0;
    for (qsizetype row = 0; row < during.size(); ++row) {
        for (const Answer& answer : std::as_const(during[row]))
            (row == heldRow ? heldMs : freeMs) += answer.tookMs;
    }
    RecordProperty("free stores' reads ms", std::to_string(freeMs));
    RecordProperty("held store's reads ms", std::to_string(heldMs));
    // Nothing of a free store is the log's.
    const QString logged = logText().mid(logBefore);
    for (qsizetype row = 0; row < files.size(); ++row) {
        if (row != heldRow) {
            EXPECT_FALSE(logged.contains(QFileInfo(files.at(row)).fileName())) << logged.toStdString();
        }
    }
}

} // namespace
