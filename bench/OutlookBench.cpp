// Sizes: QV_BENCH_MAILS (default 2000; the full case is 10000) mails are copied and moved into
// another store, each copy and each move one durable transaction, so the time is bound by fsync;
// QV_BENCH_ITEMS (default 100000) items are restricted by modification date. Each figure is timed
// alternately with raw SQLite doing the same rows. And a look at one store of a profile of several
// in a new session while another program holds another of them, beside the same look with nothing
// held.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"
#include "tests/support/OtherStoreProgram.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qv::outlook;
using qv::bench::PairedTiming;
using qv::bench::sizeFromEnv;

namespace {

const QDateTime kBase(QDate(2020, 1, 1), QTime(0, 0));

// Fills a folder with `count` mails in one transaction, one minute apart in modification time.
void fillFolder(Store& store, qint64 folderId, int count)
{
    Store::Transaction transaction(store);
    store.exec(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                   " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body, categories,"
                   " creation_time, last_modification_time, received_time, is_recurring, complete, props)"
                   " SELECT hex(randomblob(16)), ?, 'MailItem', 'IPM.Note', 'Subject ' || i, 'Body of mail ' || i, '',"
                   " ? + i * 60, ? + i * 60, ? + i * 60, 0, 0, '{}' FROM n"),
        { count, folderId, kBase.toSecsSinceEpoch(), kBase.toSecsSinceEpoch(), kBase.toSecsSinceEpoch() });
    transaction.commit();
}

struct Profile
{
    QTemporaryDir dir;
    std::shared_ptr<Application> application;
    std::shared_ptr<NameSpace> session;

    Profile()
    {
        qputenv("QV_PROFILE_DIR", (dir.path() + QStringLiteral("/profile")).toLocal8Bit());
        application = Application::create();
        session = application->session();
    }
    ~Profile() { application->quit(); }
};

QSqlDatabase rawConnection(const QString& name, const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    db.open();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
    return db;
}

void runOrAbort(QSqlQuery& query)
{
    if (!query.exec())
        qFatal("%s", qPrintable(query.lastError().text()));
}

// The rows of a copy-and-move round, ready before its timing starts.
struct CopyAndMoveRound
{
    explicit CopyAndMoveRound(int count)
    {
        inbox = profile.session->getDefaultFolder(NameSpace::FolderInbox);
        fillFolder(*inbox->store(), inbox->folderId(), count);
        profile.session->addStore(profile.dir.path() + QStringLiteral("/archive.pst"));
        target = profile.session->folders()->item(2)->folders()->add(QStringLiteral("Mail"), 6);
        items = inbox->items();
        items->begin();
    }
    Profile profile;
    std::shared_ptr<Folder> inbox;
    std::shared_ptr<Folder> target;
    std::shared_ptr<Items> items;
};

void copyAndMove(CopyAndMoveRound& round)
{
    for (const auto& item : *round.items) {
        auto copy = item->copy();
        copy->setCategories(QStringLiteral("S:Mail"));
        copy->move(round.target);
    }
}

// The same rows as raw SQLite: one transaction for the copy, one over both files for the move.
struct RawRound
{
    explicit RawRound(int count)
    {
        qint64 folderId = 0;
        {
            auto source = Store::open(dir.path() + QStringLiteral("/source.pst"), true, false);
            folderId = source->rootFolderId();
            fillFolder(*source, folderId, count);
            auto target = Store::open(dir.path() + QStringLiteral("/target.pst"), true, false);
            targetFolderId = target->rootFolderId();
        }
        db = rawConnection(QStringLiteral("raw"), dir.path() + QStringLiteral("/source.pst"));
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS target"));
        attach.addBindValue(QString(dir.path() + QStringLiteral("/target.pst")));
        runOrAbort(attach);
        QSqlQuery select(db);
        select.exec(QStringLiteral("SELECT id FROM items WHERE folder_id = ") + QString::number(folderId));
        while (select.next())
            ids << select.value(0).toLongLong();
    }
    ~RawRound()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    QTemporaryDir dir;
    qint64 targetFolderId = 0;
    QSqlDatabase db;
    QList<qint64> ids;
};

void rawCopyAndMove(RawRound& round)
{
    QSqlQuery begin(round.db), commit(round.db), copy(round.db), move(round.db), remove(round.db);
    copy.prepare(QStringLiteral("INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body,"
                                " categories, creation_time, last_modification_time, received_time, is_recurring,"
                                " complete, props) SELECT hex(randomblob(16)), folder_id, type_name,"
                                " message_class, subject, body, 'S:Mail', creation_time, ?, received_time,"
                                " is_recurring, complete, props FROM items WHERE id = ?"));
    move.prepare(QStringLiteral("INSERT INTO target.items(entry_id, folder_id, type_name, message_class, subject,"
                                " body, categories, creation_time, last_modification_time, received_time,"
                                " is_recurring, complete, props) SELECT hex(randomblob(16)), ?, type_name,"
                                " message_class, subject, body, categories, creation_time, last_modification_time,"
                                " received_time, is_recurring, complete, props FROM items WHERE id = ?"));
    remove.prepare(QStringLiteral("DELETE FROM items WHERE id = ?"));
    for (const qint64 id : std::as_const(round.ids)) {
        begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        copy.addBindValue(QDateTime::currentSecsSinceEpoch());
        copy.addBindValue(id);
        runOrAbort(copy);
        const qint64 copyId = copy.lastInsertId().toLongLong();
        commit.exec(QStringLiteral("COMMIT"));
        begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        move.addBindValue(round.targetFolderId);
        move.addBindValue(copyId);
        runOrAbort(move);
        remove.addBindValue(copyId);
        runOrAbort(remove);
        commit.exec(QStringLiteral("COMMIT"));
    }
}

void BM_CopyAndMoveMail(benchmark::State& state)
{
    const int count = sizeFromEnv("QV_BENCH_MAILS", 2000);
    PairedTiming timing(state, QStringLiteral("copy and move %1 mails").arg(count), QStringLiteral("raw SQLite"),
        PairedTiming::Unit::Milliseconds);
    for (auto _ : state) {
        CopyAndMoveRound round(count);
        RawRound raw(count);
        timing.run([&] { copyAndMove(round); }, [&] { rawCopyAndMove(raw); });
        if (round.target->items()->count() != count)
            state.SkipWithError("not every mail reached the archive");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A tenth of the items were modified after the threshold.
QString thresholdFilter(int count)
{
    const QDateTime threshold = kBase.addSecs(qint64(count) * 60 * 9 / 10);
    return QStringLiteral("[LastModificationTime] > '%1 %2'")
        .arg(QLocale().toString(threshold.date(), QLocale::ShortFormat), threshold.toString(QStringLiteral("hh:mm")));
}

// The restriction and a read of each matching item's modification time, beside raw SQLite
// counting and reading the same rows of the same store.
void BM_RestrictByModificationDate(benchmark::State& state)
{
    const int count = sizeFromEnv("QV_BENCH_ITEMS", 100000);
    Profile profile;
    const auto inbox = profile.session->getDefaultFolder(NameSpace::FolderInbox);
    fillFolder(*inbox->store(), inbox->folderId(), count);
    const QString filter = thresholdFilter(count);
    const qint64 threshold = kBase.addSecs(qint64(count) * 60 * 9 / 10).toSecsSinceEpoch();
    QSqlDatabase db = inbox->store()->database();
    qint64 newest = 0;
    qint64 rawNewest = 0;
    int matched = 0;
    int rawMatched = 0;
    auto restrict = [&] {
        const auto restricted = inbox->items()->restrict(filter);
        matched = restricted->count();
        for (const auto& item : *restricted)
            newest = std::max(newest, item->lastModificationTime().toSecsSinceEpoch());
        benchmark::DoNotOptimize(newest);
    };
    auto raw = [&] {
        QSqlQuery counter(db);
        counter.prepare(
            QStringLiteral("SELECT COUNT(*) FROM items WHERE folder_id = ? AND last_modification_time > ?"));
        counter.addBindValue(inbox->folderId());
        counter.addBindValue(threshold);
        runOrAbort(counter);
        counter.next();
        rawMatched = counter.value(0).toInt();
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        rows.prepare(
            QStringLiteral("SELECT * FROM items WHERE folder_id = ? AND last_modification_time > ? ORDER BY id"));
        rows.addBindValue(inbox->folderId());
        rows.addBindValue(threshold);
        runOrAbort(rows);
        while (rows.next())
            rawNewest = std::max(rawNewest, rows.value(QStringLiteral("last_modification_time")).toLongLong());
        benchmark::DoNotOptimize(rawNewest);
    };
    // One untimed round of each, so that neither side's first run reads a cold store.
    restrict();
    raw();
    {
        PairedTiming timing(state, QStringLiteral("Restrict by date, %1 of %2 items").arg(count / 10).arg(count),
            QStringLiteral("raw SQLite, same rows"), PairedTiming::Unit::Milliseconds);
        for (auto _ : state)
            timing.run(restrict, raw);
    }
    if (matched != rawMatched || newest != rawNewest)
        state.SkipWithError("the restriction and raw SQLite disagree");
    state.counters["matched"] = matched;
    state.SetItemsProcessed(state.iterations() * matched);
}

} // namespace

BENCHMARK(BM_CopyAndMoveMail)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RestrictByModificationDate)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// A profile of five stores of a few mails each.
struct StoresProfile
{
    static constexpr int stores = 5;
    QTemporaryDir dir;
    QStringList files;

    StoresProfile()
    {
        const QByteArray before = qgetenv("QV_PROFILE_DIR");
        qputenv("QV_PROFILE_DIR", profileFolder().toLocal8Bit());
        const auto application = Application::create();
        const auto session = application->session();
        for (int i = 1; i <= stores; ++i) {
            const QString file = dir.filePath(QStringLiteral("store%1.pst").arg(i));
            session->addStore(file);
            const auto root = session->storeFolder(file);
            fillFolder(*root->store(), root->folderId(), 20);
            files << root->storeFilePath();
        }
        application->quit();
        qputenv("QV_PROFILE_DIR", before);
    }
    QString profileFolder() const { return dir.filePath(QStringLiteral("profile")); }

    // What a call of the engine does once its tick has let the last session go: a new session, and
    // the items of one store counted, inside the call's bound.
    int lookAt(const QString& file) const
    {
        qputenv("QV_PROFILE_DIR", profileFolder().toLocal8Bit());
        const StoreLockWait::CallDeadline call(StoreLockWait::callWaitMs);
        const auto application = Application::create();
        const auto root = application->session()->storeFolder(file);
        const int count = root ? root->items()->count() : -1;
        application->quit();
        return count;
    }
};

// A look at a store nobody holds, in a profile where another program holds one other store
// exclusively, beside the same look in a like profile where nothing is held.
void BM_LookBesideAHeldStore(benchmark::State& state)
{
    const StoresProfile held;
    const StoresProfile free;
    const qv::test::OtherStoreProgram other(QStringLiteral("lock-exclusive"), held.files.at(2));
    if (!other.isReady()) {
        state.SkipWithError("the other program holds nothing");
        return;
    }
    PairedTiming timing(state, QStringLiteral("a store's look beside another held"),
        QStringLiteral("the same look with nothing held"));
    bool whole = true;
    for (auto _ : state) {
        timing.run([&] { whole = held.lookAt(held.files.at(0)) == 20 && whole; },
            [&] { whole = free.lookAt(free.files.at(0)) == 20 && whole; });
    }
    if (!whole)
        state.SkipWithError("a look did not find the store's items");
}

BENCHMARK(BM_LookBesideAHeldStore)->Iterations(40)->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PairedTiming::runAll(argc, argv);
    return 0;
}
