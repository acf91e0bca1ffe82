#include "engine/agents/RunBatch.h"

#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <algorithm>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));

    // A power cut loses at most this much filing. Each commit syncs every file of the batch, and
    // other programs come in after the commit that ends a hold (RunBatch::holdMs): one commit a hold.
    constexpr qint64 s_commitIntervalMs = RunBatch::holdMs;
    // After a served call made the batch commit, calls wait this long before the next is served.
    constexpr qint64 s_callSpacingMs = 15;
    // While another program holds a store file, the run tries again this often.
    constexpr qint64 s_lockRetryMs = 5;

    // Events that only tell an object about its own object tree; they run no one else's code.
    bool isObjectTreeNotice(QEvent::Type type)
    {
        switch (type) {
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
        case QEvent::ChildRemoved:
        case QEvent::ParentAboutToChange:
        case QEvent::ParentChange:
        case QEvent::DynamicPropertyChange:
        case QEvent::ThreadChange:
            return true;
        default:
            return false;
        }
    }
} // namespace

RunBatch::RunBatch()
    : m_lockWaits({ [this](qint64 waitedMs) { whileStatementWaits(waitedMs); }, lockWaitTimeouts, {},
        [this](const outlook::Store* store) { return stopAsked() || (store && m_givenUp->contains(store->path())); },
        [this](outlook::Store& store) { m_givenUp->insert(store.path()); } })
{
    // A held file used again outside its step commits the batch as the run's own commits do.
    m_batch.setOwnerWait([this] { serveWhileLocked(); });
    // Every commit of the stores, also one the stores make themselves (a new dated store, a move),
    // is followed by what records the run's progress.
    m_batch.setAfterCommit([this](bool committed) {
        const bool givenWay = !committed && gaveWay();
        if (givenWay)
            ++m_timesGivenWay;
        // A commit that a served call forced fails without the run's own commit to report it.
        if (!committed && !m_committing && !(givenWay && m_redoneWhenGivenWay)) {
            m_failed = true;
            s_trap.log("Commit", m_batch.lastFailure());
        }
        if (m_afterCommit)
            m_afterCommit(committed);
    });
    m_sinceCommit.start();
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

RunBatch::~RunBatch()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // No call is served from here on: the run that owned the batch is going.
    m_batch.setOwnerWait({});
    commit(false);
}

void RunBatch::betweenItems()
{
    // Calls first: one that came in during the item waits for that item only, not for a commit.
    serveCalls();
    const bool letIn = m_batch.heldFor() >= holdMs;
    if (letIn || m_items >= commitItems || m_sinceCommit.hasExpired(s_commitIntervalMs)) {
        commit();
        if (letIn)
            letOthersIn();
        serveCalls();
    }
}

void RunBatch::lockFile(outlook::Store& store)
{
    try {
        m_batch.beginWriting(store, [this] { serveWhileLocked(); });
    } catch (const outlook::Error& failure) {
        // Waited out to the bound: the run gives the file up, and waits for it no more.
        if (failure.isBusy() && !stopAsked())
            m_givenUp->insert(store.path());
        throw;
    }
}

void RunBatch::serveWhileLocked()
{
    serveAndWait(s_lockRetryMs);
}

void RunBatch::whileStatementWaits(qint64 waitedMs)
{
    if (waitedMs >= outlook::WriteBatch::giveWayMs && !m_batch.committing()
        && (m_batch.pending() || m_batch.heldFor() > 0))
        m_batch.commitBriefly();
    serveAndWait(0);
}

void RunBatch::letOthersIn()
{
    const QDeadlineTimer over(outlook::WriteBatch::letInMs);
    while (!over.hasExpired()) {
        // The run reads ahead while it waits, serving calls between its reads.
        if (readAheadOnce())
            serveAndWait(0);
        else
            serveAndWait(std::min(over.remainingTime(), s_lockRetryMs));
    }
    m_batch.letIn();
    m_sinceCommit.restart();
}

bool RunBatch::readAheadOnce()
{
    if (!m_readAhead)
        return false;
    // A read that would wait for another program's lock is left to the walk.
    const outlook::StoreLockWait::Unserved noWait(0);
    try {
        return m_readAhead();
    } catch (const std::exception&) {
        return false;
    }
}

void RunBatch::serveAndWait(qint64 milliseconds)
{
    // A served call that uses a file the batch holds commits the batch first (or, in the middle
    // of its commit, finishes it), as between items.
    m_batch.setServing(true);
    if (QCoreApplication::instance()) {
        const outlook::StoreLockWait::Unserved served;
        QCoreApplication::processEvents();
    }
    m_batch.setServing(false);
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void RunBatch::serveCalls()
{
    // The mail client's layer never waits, so the engine takes its incoming calls here: a stop
    // reaches the walk within one item, and the control panel is answered during a long run.
    const bool spaced = !m_sinceCallCommit.isValid() || m_sinceCallCommit.hasExpired(s_callSpacingMs);
    if (spaced && QCoreApplication::instance()) {
        const qint64 forcedBefore = outlook::WriteBatch::counts().forcedByCalls;
        const outlook::StoreLockWait::Unserved served;
        QCoreApplication::processEvents();
        if (outlook::WriteBatch::counts().forcedByCalls != forcedBefore)
            calledCommit();
    }
    // The walk's own reads and writes go on with the batch pending.
    m_batch.setServing(false);
}

void RunBatch::calledCommit()
{
    m_items = 0;
    m_sinceCommit.restart();
    m_sinceCallCommit.restart();
}

void RunBatch::commit()
{
    commit(true);
}

void RunBatch::commit(bool serving)
{
    // With nothing pending, what the run did so far is all on disk already.
    const bool pending = m_batch.pending();
    m_committing = true;
    const auto committing = [&] {
        try {
            if (serving)
                m_batch.commit([this] { serveWhileLocked(); });
            else
                m_batch.commit();
        } catch (const outlook::Error&) {
            // Given way to another program's reader: the owner writes it again.
            if (!(m_redoneWhenGivenWay && gaveWay()))
                throw;
        }
    };
    if (!s_trap.run("Commit", committing))
        m_failed = true;
    m_committing = false;
    m_items = 0;
    m_sinceCommit.restart();
    if (!pending && m_afterCommit)
        m_afterCommit(true);
}

bool RunBatch::eventFilter(QObject* watched, QEvent* event)
{
    if (isObjectTreeNotice(event->type()))
        return QObject::eventFilter(watched, event);
    // The batch commits when the call first uses a store file that it holds, if it does.
    m_batch.setServing(true);
    if (!m_batch.pending() && !m_batch.givingWay() && m_afterCommit) {
        // Writes made at once (by a call served in the middle of an item) are on disk already;
        // not those of a commit that gave way, which its owner writes again.
        m_afterCommit(true);
    }
    // A call served in the middle of an item (a nested wait) writes for its caller: at once.
    m_batch.pauseWriting();
    return QObject::eventFilter(watched, event);
}

} // namespace qv
