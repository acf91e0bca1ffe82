// A statement that meets another connection's lock is tried again from the store, the process's
// waiter running between the tries (a program serves its calls there) for as many busy time-outs
// as the waiter's patience says; a read, a write and the opening of a file alike. Inside a step that
// serves nothing, and inside what the waiter runs, a wait serves nothing and ends within a moment.
// A wait that runs out names its bound. A call's deadline bounds every wait inside it together: once
// it has passed, a wait fails at once, served or not; a scope without one keeps the waits' own bounds.
#include "OutlookFixture.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

using namespace qv::outlook;

namespace {

// Another connection holding the whole file (an exclusive lock: nobody reads or writes it) until
// it lets go.
class Locker
{
public:
    explicit Locker(const QString& file)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    ~Locker()
    {
        letGo();
        QSqlDatabase::removeDatabase(m_name);
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    void letGo()
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (!db.isOpen())
            return;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }

private:
    QString m_name;
};

class StoreLockWaitTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        Store::setBusyTimeout(200);
    }
    void TearDown() override
    {
        Store::setBusyTimeout(Store::defaultBusyTimeout);
        OutlookFixture::TearDown();
    }
};

TEST_F(StoreLockWaitTest, AReadAWriteAndAnOpeningServeTheWaiterUntilTheLockGoes)
{
    const auto folder = attach(QStringLiteral("locked.pst"));
    newItem(folder, QStringLiteral("kept"));
    const QString closedFile = path(QStringLiteral("closed.pst"));
    Store::open(closedFile, true, false)->close();
    struct Case
    {
        const char* what;
        QString file;
        std::function<void()> use;
    };
    const Case cases[] = {
        { "read", path(QStringLiteral("locked.pst")), [&] { EXPECT_EQ(folder->items()->count(), 1); } },
        { "write", path(QStringLiteral("locked.pst")), [&] { newItem(folder, QStringLiteral("written")); } },
        { "open", closedFile, [&] { Store::open(closedFile, false, false)->close(); } },
    };
    for (const Case& use : cases) {
        SCOPED_TRACE(use.what);
        Locker locker(use.file);
        int served = 0;
        // Three busy time-outs of 200 ms: the lock goes after two of them.
        const StoreLockWait::Owner owner({ [&](qint64 waitedMs) {
                                              ++served;
                                              if (waitedMs >= 400)
                                                  locker.letGo();
                                          },
            3 });
        QElapsedTimer waited;
        waited.start();
        EXPECT_NO_THROW(use.use());
        EXPECT_GE(waited.elapsed(), 400);
        EXPECT_GT(served, 5);
    }
    EXPECT_EQ(folder->items()->count(), 2);
}

TEST_F(StoreLockWaitTest, AWaitInAStepOrInsideTheWaiterServesNothingAndEndsWithinAMoment)
{
    Store::setBusyTimeout(5000);
    const auto folder = attach(QStringLiteral("locked.pst"));
    const QString file = path(QStringLiteral("locked.pst"));
    const QString failure = QStringLiteral(
        "Store file %1 is busy: another program held it locked longer than a wait for it lasts (250 ms)")
                                .arg(QFileInfo(file).absoluteFilePath());
    Locker locker(file);
    int served = 0;
    QStringList insideTheWaiter;
    const StoreLockWait::Owner owner({ [&](qint64) {
                                          ++served;
                                          // A call served here that reads the file fails at once.
                                          try {
                                              folder->items()->count();
                                          } catch (const Error& error) {
                                              insideTheWaiter << error.description();
                                          }
                                          locker.letGo();
                                      },
        1 });
    {
        const StoreLockWait::Unserved step;
        QElapsedTimer waited;
        waited.start();
        try {
            folder->items()->count();
            ADD_FAILURE() << "a locked store was read";
        } catch (const Error& error) {
            EXPECT_TRUE(error.isBusy());
            EXPECT_EQ(error.description(), failure);
        }
        EXPECT_LT(waited.elapsed(), 2000);
        EXPECT_EQ(served, 0);
    }
    // Outside the step the wait serves; the read made inside the waiter failed within a moment.
    EXPECT_EQ(folder->items()->count(), 0);
    EXPECT_EQ(served, 1);
    EXPECT_EQ(insideTheWaiter, QStringList { failure });
}

TEST_F(StoreLockWaitTest, ACallsDeadlineBoundsAllItsWaitsTogether)
{
    Store::setBusyTimeout(1000);
    const auto folder = attach(QStringLiteral("locked.pst"));
    Locker locker(path(QStringLiteral("locked.pst")));
    const StoreLockWait::Owner owner({ [](qint64) {}, 1 });
    const auto timedRead = [&] {
        QElapsedTimer waited;
        waited.start();
        EXPECT_THROW(folder->items()->count(), Error);
        return waited.elapsed();
    };
    {
        const StoreLockWait::CallDeadline deadline(400);
        // The first read waits what the deadline leaves; every later one, served or inside a step,
        // fails at once (one try of SQLite's own, sliceMs).
        const qint64 first = timedRead();
        EXPECT_GE(first, 350);
        EXPECT_LT(first, 900);
        EXPECT_LT(timedRead(), 200);
        {
            const StoreLockWait::Unserved step;
            EXPECT_LT(timedRead(), 200);
        }
        {
            // A run inside the call keeps the waits' own bounds.
            const StoreLockWait::CallDeadline none(std::nullopt);
            EXPECT_GE(timedRead(), 900);
        }
        EXPECT_LT(timedRead(), 200);
    }
    // Outside the call: the busy time-out again.
    EXPECT_GE(timedRead(), 900);
}

// The file a busy failure names is read back from its description as a server passes it on,
// whatever the path holds; any other description names none.
TEST(StoreBusyText, ABusyFailureNamesItsFileInItsText)
{
    for (const QString& file : { QStringLiteral("/home/a/Mailbox.pst"), QStringLiteral("/tmp/x y/2024 (1).pst"),
             QStringLiteral("/tmp/Store file is busy: another program holds it/a.pst") }) {
        for (const QString& waited : { QString(), QStringLiteral("10 s") }) {
            const Error failure = Error::busy(file, waited);
            EXPECT_TRUE(failure.isBusy());
            EXPECT_TRUE(Error::describesBusy(failure.description()));
            EXPECT_EQ(Error::busyFile(failure.description()), file) << failure.description().toStdString();
        }
    }
    for (const QString& other : { QString(), QStringLiteral("Store /a.pst: disk I/O error"),
             QStringLiteral("Cannot open store file /a.pst: locked"), QStringLiteral("Store file  is busy: another program holds it locked") }) {
        EXPECT_FALSE(Error::describesBusy(other)) << other.toStdString();
        EXPECT_EQ(Error::busyFile(other), QString());
    }
}

} // namespace
