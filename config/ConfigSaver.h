#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <future>
#include <mutex>

class QSaveFile;

namespace qv {

class ConfigEntry;

// Keeps the configuration file close behind the shared tree, so that no way the server ends (a
// termination signal at log-out, its bus gone) loses a change it answered: a change of the tree is
// saved within a few seconds (a prompt save), and the server's end saves what is not saved yet.
//
// A prompt save takes the entries in one quick walk (ConfigEntryXml::snapshot) and goes on serving:
// the document is built and written on a thread of its own, so that however large the tree, the
// server is not held up while the disk takes it. Every save of the tree puts its file in place in
// order of the tree's changes (commitInOrder): a prompt save overtaken by a newer save of the same
// file is dropped, so that an older tree never lands over a newer one.
//
// A save waits for the tree to be quiet for a second, but no longer than five seconds after the
// first change it saves, and saves follow each other no closer than the last one took: a tree
// changed without pause (a run, a large load) is saved every few seconds, not at every change.
//
// A save that could not write the file (a full disk, say) leaves the old file as it was, is logged
// once, and is tried again every few seconds until one succeeds, with no change needed: the
// server's end waits for it, and the last client's going keeps the tree until it is saved.
class ConfigSaver : public QObject
{
    Q_OBJECT
public:
    static ConfigSaver& instance();

    // How long the tree is to be quiet before it is saved, and how long after the first change
    // not yet saved it is saved at the latest (a save of a large tree taking longer aside).
    static constexpr int quietMs = 1000;
    static constexpr int latestMs = 5000;
    // The wait before a failed save is tried again: doubled at each failure, up to the longest.
    static constexpr int retryFirstMs = 2000;
    static constexpr int retryLongestMs = 5000;

    // A change of the shared tree (the change journal's hook).
    void noteChange();
    // The shared tree was written whole to the file, as it stood at that change number.
    void noteSaved(const QString& path, quint64 number);
    // The tree now held is what the configuration file holds: nothing to save.
    void markSaved();
    // Waits until a prompt save under way has ended.
    void waitForWrite();
    // Puts a written save of the tree, as it stood at that change number, in place of the file,
    // unless a newer one is there already (then it is dropped, and counts as done). Any thread.
    bool commitInOrder(QSaveFile& file, const QString& path, quint64 number);
    // Saves the shared tree now, when it changed since it was last saved: the server's end. A
    // save that cannot write the file is tried again, the server serving calls between the tries,
    // until one succeeds.
    void saveNow();
    // The server is to end at once (asked again by signal): the end's save is tried once more, not
    // again and again, and a tree it cannot save is said in the log to be lost.
    void giveUp();
    // Saves the shared tree now as a prompt save does, the server serving meanwhile, and again
    // while it changed during the save (a few times at most); then runs done. The server's end at a
    // signal, its name given up.
    void saveThen(std::function<void()> done);
    // Saves the shared tree now, changed or not: the last client's going. False when the tree is
    // to stay, since the file could not be written: the save is tried again later, and the tree
    // let go once it succeeds (ConfigStore::releaseUnusedTree). True when it was saved, when the
    // file holds it already, or when it cannot be saved however often tried (logged).
    bool saveBeforeRelease(bool* saved = nullptr);
    bool isSaved() const;

private:
    ConfigSaver();
    // The timer's end: saves unless the tree changed during the wait and may wait longer.
    void saveWhenQuiet();
    void saveInBackground();
    void writeEnded(quint64 number, const QString& failure, qint64 tookMs);
    bool isWriting() const;
    void continueSaveThen();
    // One save of the tree on the server's thread: saved; not written, as the file could not be
    // (logged once and counted, worth trying again); or refused, as its document could not be
    // made or there is no file to write (logged by the save).
    enum class Outcome { Saved, NotWritten, Refused };
    Outcome saveHere(ConfigEntry& root);
    // A save could not write the file: logged, unless it failed for the same reason last time.
    void noteFailure(const QString& failure);
    // The tree reached the file: said in the log when saves had failed before.
    void noteSuccess();
    int retryDelayMs() const;
    // Serves calls for that long, or until the saver gives up.
    void serveFor(int milliseconds);
    // The data folder taken away while the server runs is made again, as its start makes it: a
    // save into it would fail, however often tried.
    static void makeFolderOf(const QString& path);

    QTimer m_timer;
    quint64 m_savedNumber = 0;
    std::future<void> m_write;
    // From a write's start until its end is taken in here (writeEnded): told by the writing thread
    // just before it returns, so that the thread's state alone may still say it runs then.
    bool m_writeUnderWay = false;
    // The newest tree put in place, by file; guarded by the mutex, as any thread commits.
    std::mutex m_commitMutex;
    QHash<QString, quint64> m_committed;
    qint64 m_lastSaveMs = 0;
    // Since the first change not yet saved; and the change number when the timer was last started.
    QElapsedTimer m_unsavedSince;
    quint64 m_numberAtStart = 0;
    // What runs once the save asked by saveThen is done, and the saves it may still begin.
    std::function<void()> m_whenSaved;
    int m_savesBeforeDone = 0;
    // Saves in a row that could not write the file, and the reason last logged.
    int m_failedSaves = 0;
    QString m_loggedFailure;
    // The end's save is under way: a change served meanwhile is saved by it, not by the timer.
    bool m_ending = false;
    bool m_givenUp = false;
};

} // namespace qv
