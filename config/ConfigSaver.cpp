/*
 * Saves the shared tree to its file after changes, mostly off the serving thread. noteChange
 * starts the timer, saveWhenQuiet waits on or goes to saveInBackground, and the writing thread
 * hands its result to writeEnded through the event loop. The tree counts as saved once
 * m_savedNumber has reached the journal's number. At the server's end saveNow writes on the
 * calling thread instead, and repeats while the file cannot be written, unless giveUp was called.
 */
#include "config/ConfigSaver.h"

#include "config/ConfigChangeJournal.h"
#include "config/ConfigEntry.h"
#include "config/ConfigEntryXml.h"
#include "config/ConfigStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <algorithm>
#include <utility>
#include <thread>

namespace qv {

ConfigSaver& ConfigSaver::instance()
{
    static ConfigSaver s_saver;
    return s_saver;
}

ConfigSaver::ConfigSaver()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ConfigSaver::saveWhenQuiet);
}

bool ConfigSaver::isSaved() const
{
    return m_savedNumber >= ConfigChangeJournal::instance().number();
}

void ConfigSaver::noteChange()
{
    // Changes come in bursts of thousands: one look at the timer each, no more.
    if (m_ending || m_timer.isActive() || !QCoreApplication::instance())
        return;
    if (!m_unsavedSince.isValid())
        m_unsavedSince.start();
    m_numberAtStart = ConfigChangeJournal::instance().number();
    // A save that took 3000 ms puts the next look 3000 ms away, so slow saves do not run back to
    // back.
    m_timer.start(std::max<qint64>(quietMs, m_lastSaveMs));
}

void ConfigSaver::saveWhenQuiet()
{
    const quint64 number = ConfigChangeJournal::instance().number();
    // A change during the wait renews it only while another quietMs still fits under latestMs: at
    // 4000 ms elapsed, 4000 + 1000 is 5000 and the wait goes on, at 4001 the tree is saved.
    // Without the bound, steady changes would put the save off for good.
    if (number != m_numberAtStart && m_unsavedSince.isValid() && m_unsavedSince.elapsed() + quietMs <= latestMs) {
        m_numberAtStart = number;
        m_timer.start(quietMs);
        return;
    }
    saveInBackground();
}

void ConfigSaver::noteSaved(const QString& path, quint64 number)
{
    if (path != ConfigEntry::defaultFilePath())
        return;
    m_savedNumber = std::max(m_savedNumber, number);
    noteSuccess();
}

void ConfigSaver::markSaved()
{
    m_savedNumber = ConfigChangeJournal::instance().number();
}

void ConfigSaver::waitForWrite()
{
    if (m_write.valid())
        m_write.wait();
}

bool ConfigSaver::commitInOrder(QSaveFile& file, const QString& path, quint64 number)
{
    // The lock spans the comparison and the commit: released between them, an older save could
    // pass the test and then land after a newer one. With 12 in place, 10 is dropped, while 12 may
    // be written again.
    const std::lock_guard<std::mutex> lock(m_commitMutex);
    if (m_committed.value(path) > number) {
        file.cancelWriting();
        return true;
    }
    if (!file.commit())
        return false;
    m_committed.insert(path, number);
    return true;
}

void ConfigSaver::saveInBackground()
{
    const auto root = ConfigStore::root();
    if (!root || isSaved()) {
        m_unsavedSince.invalidate();
        ConfigStore::releaseUnusedTree();
        return;
    }
    // One write at a time: a save under way is followed by another once it has ended.
    if (isWriting()) {
        m_timer.start(quietMs);
        return;
    }
    m_unsavedSince.invalidate();
    const QString path = ConfigEntry::defaultFilePath();
    if (path.isEmpty())
        return;
    // Read before the walk, so that a change slipping in between would leave the tree counted as
    // unsaved, not as saved.
    const quint64 number = ConfigChangeJournal::instance().number();
    QElapsedTimer took;
    took.start();
    // Only the walk that takes the entries is the server's: the document is built and written on
    // a thread of its own.
    auto snapshot = std::make_shared<const ConfigEntryXml::Snapshot>(ConfigEntryXml::snapshot(*root));
    QPointer<ConfigSaver> self(this);
    m_writeUnderWay = true;
    // Assigning drops the earlier future, and one from std::async blocks there until its task has
    // ended. That task posted its end as its last step, and isWriting was false above, so the wait
    // is short.
    m_write = std::async(std::launch::async, [this, self, path, number, snapshot, took]() {
        QString failure;
        makeFolderOf(path);
        if (const std::optional<QByteArray> bytes = ConfigEntryXml::snapshotBytes(*snapshot, &failure))
            failure = ConfigEntryXml::writeFile(
                path, *bytes, [&](QSaveFile& file) { return commitInOrder(file, path, number); });
        const qint64 tookMs = took.elapsed();
        // Posted to the application object, so that writeEnded changes the saver's unguarded
        // members on that object's thread. The QPointer is tested there, since the saver may be
        // gone when the event runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, number, failure, tookMs] {
                if (self)
                    self->writeEnded(number, failure, tookMs);
            },
            Qt::QueuedConnection);
    });
}

void ConfigSaver::writeEnded(quint64 number, const QString& failure, qint64 tookMs)
{
    // A save asked before the end goes on, or is done, with this write ended.
    const auto thenContinue = qScopeGuard([this] { continueSaveThen(); });
    // Cleared before the guard runs at return, since continueSaveThen does nothing while a write
    // is under way.
    m_writeUnderWay = false;
    m_lastSaveMs = tookMs;
    if (!failure.isEmpty()) {
        // Tried again with no change needed, once there may be room again.
        noteFailure(failure);
        if (!m_ending)
            m_timer.start(retryDelayMs());
        return;
    }
    m_savedNumber = std::max(m_savedNumber, number);
    noteSuccess();
    if (!isSaved())
        noteChange();
    else
        ConfigStore::releaseUnusedTree();
}

ConfigSaver::Outcome ConfigSaver::saveHere(ConfigEntry& root)
{
    const QString path = ConfigEntry::defaultFilePath();
    makeFolderOf(path);
    QString failure;
    const bool saved
        = ConfigEntry::trap.value("SaveToFile", false, [&] { return ConfigEntryXml::saveFile(root, path, &failure); });
    if (saved)
        return Outcome::Saved;
    // An empty reason tells a refusal, which is not tried again, from a failed write, which is
    // counted and retried.
    if (failure.isEmpty())
        return Outcome::Refused;
    noteFailure(failure);
    return Outcome::NotWritten;
}

void ConfigSaver::saveNow()
{
    m_timer.stop();
    // After the wait the write's own end may still be queued, so isSaved can say no for a tree
    // already in place; it is then written once more.
    waitForWrite();
    m_ending = true;
    const auto ended = qScopeGuard([this] { m_ending = false; });
    // Asks for the root at each try, since the calls served in between may release the tree. A
    // refused save ends the loop just as a success does.
    const auto notWritten = [this] {
        const auto root = ConfigStore::root();
        return root && !isSaved() && saveHere(*root) == Outcome::NotWritten;
    };
    while (notWritten()) {
        // Tested after a failed try: giveUp cuts serveFor short, the loop tries once more, and
        // only then are the changes given up.
        if (m_givenUp) {
            ConfigEntry::trap.log("SaveToFile",
                QStringLiteral("The configuration server was asked to end at once before the configuration could be "
                               "saved to %1: the changes since its last save are lost")
                    .arg(ConfigEntry::defaultFilePath()));
            return;
        }
        serveFor(retryDelayMs());
    }
}

void ConfigSaver::giveUp()
{
    m_givenUp = true;
}

bool ConfigSaver::saveBeforeRelease(bool* saved)
{
    const auto root = ConfigStore::root();
    const Outcome outcome = root ? saveHere(*root) : Outcome::Refused;
    if (saved)
        *saved = outcome == Outcome::Saved;
    // A tree the file holds already loses nothing when it goes.
    if (outcome != Outcome::NotWritten || isSaved())
        return true;
    if (!m_ending)
        m_timer.start(retryDelayMs());
    return false;
}

void ConfigSaver::noteFailure(const QString& failure)
{
    ++m_failedSaves;
    if (failure == m_loggedFailure)
        return;
    m_loggedFailure = failure;
    ConfigStore::noteSaveWaits(failure);
    ConfigEntry::trap.logFailure("SaveToFile",
        AutomationError::pathFileAccess(failure
            + QStringLiteral(
                " - the configuration file is left as it was; the save is tried again until it succeeds")));
}

void ConfigSaver::noteSuccess()
{
    if (m_failedSaves == 0)
        return;
    ConfigEntry::trap.log("SaveToFile",
        QStringLiteral("The configuration is saved to %1 after %2 failed attempt(s)")
            .arg(ConfigEntry::defaultFilePath())
            .arg(m_failedSaves));
    ConfigStore::noteSaveWaits({});
    m_failedSaves = 0;
    m_loggedFailure.clear();
}

int ConfigSaver::retryDelayMs() const
{
    // One failure gives 2000 ms, two give 4000, three give 8000, cut to 5000. The clamp keeps the
    // shift from going negative when no failure is counted, and from overflowing after many.
    return std::min(retryLongestMs, retryFirstMs << std::clamp(m_failedSaves - 1, 0, 8));
}

void ConfigSaver::makeFolderOf(const QString& path)
{
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());
}

void ConfigSaver::serveFor(int milliseconds)
{
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    // Wakes each wait for a call by the deadline, also when no call comes (the bus gone): set again
    // for what is left at every turn, and precise, since a coarse one may end a little before it.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!deadline.hasExpired() && !m_givenUp) {
        wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool ConfigSaver::isWriting() const
{
    return m_writeUnderWay;
}

void ConfigSaver::saveThen(std::function<void()> done)
{
    // The first save, and two more should clients keep changing the tree meanwhile; what changes
    // after those is left to the final save.
    constexpr int saves = 3;
    m_whenSaved = std::move(done);
    m_savesBeforeDone = saves;
    m_timer.stop();
    continueSaveThen();
}

void ConfigSaver::continueSaveThen()
{
    if (!m_whenSaved || isWriting())
        return;
    if (m_savesBeforeDone > 0 && ConfigStore::root() && !isSaved()) {
        --m_savesBeforeDone;
        saveInBackground();
        // No write begins when the file has no path, for one; done then runs at once, as no
        // writeEnded would come to call it.
        if (isWriting())
            return;
    }
    // Emptied before it is called, so that done runs once and may itself ask for another saveThen.
    std::exchange(m_whenSaved, {})();
}

} // namespace qv
