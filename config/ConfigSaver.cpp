#include "config/ConfigSaver.h"

#include "config/ConfigChangeJournal.h"
#include "config/ConfigEntry.h"
#include "config/ConfigEntryXml.h"
#include "config/ConfigStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <algorithm>
#include <utility>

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
    if (m_timer.isActive() || !QCoreApplication::instance())
        return;
    if (!m_unsavedSince.isValid())
        m_unsavedSince.start();
    m_numberAtStart = ConfigChangeJournal::instance().number();
    m_timer.start(std::max<qint64>(quietMs, m_lastSaveMs));
}

void ConfigSaver::saveWhenQuiet()
{
    const quint64 number = ConfigChangeJournal::instance().number();
    if (number != m_numberAtStart && m_unsavedSince.isValid() && m_unsavedSince.elapsed() + quietMs <= latestMs) {
        m_numberAtStart = number;
        m_timer.start(quietMs);
        return;
    }
    saveInBackground();
}

void ConfigSaver::noteSaved(const QString& path, quint64 number)
{
    if (path == ConfigEntry::defaultFilePath())
        m_savedNumber = std::max(m_savedNumber, number);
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
        return;
    }
    // One write at a time: a save under way is followed by another once it has ended.
    if (m_write.valid() && m_write.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        m_timer.start(quietMs);
        return;
    }
    m_unsavedSince.invalidate();
    const QString path = ConfigEntry::defaultFilePath();
    if (path.isEmpty())
        return;
    const quint64 number = ConfigChangeJournal::instance().number();
    QElapsedTimer took;
    took.start();
    // Only the walk that takes the entries is the server's: the document is built and written on
    // a thread of its own.
    auto snapshot = std::make_shared<const ConfigEntryXml::Snapshot>(ConfigEntryXml::snapshot(*root));
    QPointer<ConfigSaver> self(this);
    m_write = std::async(std::launch::async, [this, self, path, number, snapshot, took]() {
        QString failure;
        if (const std::optional<QByteArray> bytes = ConfigEntryXml::snapshotBytes(*snapshot, &failure))
            failure = ConfigEntryXml::writeFile(
                path, *bytes, [&](QSaveFile& file) { return commitInOrder(file, path, number); });
        const qint64 tookMs = took.elapsed();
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
    m_lastSaveMs = tookMs;
    if (!failure.isEmpty()) {
        // Logged once; the next change, or the server's end, tries again.
        ConfigEntry::trap.logFailure("SaveToFile", AutomationError::pathFileAccess(failure));
        return;
    }
    m_savedNumber = std::max(m_savedNumber, number);
    if (!isSaved())
        noteChange();
}

void ConfigSaver::saveNow()
{
    m_timer.stop();
    waitForWrite();
    const auto root = ConfigStore::root();
    if (root && !isSaved())
        root->SaveToFile();
}

bool ConfigSaver::isWriting() const
{
    return m_write.valid() && m_write.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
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
        if (isWriting())
            return;
    }
    std::exchange(m_whenSaved, {})();
}

} // namespace qv
