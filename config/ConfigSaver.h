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
class ConfigSaver : public QObject
{
    Q_OBJECT
public:
    static ConfigSaver& instance();

    // How long the tree is to be quiet before it is saved, and how long after the first change
    // not yet saved it is saved at the latest (a save of a large tree taking longer aside).
    static constexpr int quietMs = 1000;
    static constexpr int latestMs = 5000;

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
    // Saves the shared tree now, when it changed since it was last saved: the server's end.
    void saveNow();
    // Saves the shared tree now as a prompt save does, the server serving meanwhile, and again
    // while it changed during the save (a few times at most); then runs done. The server's end at a
    // signal, its name given up.
    void saveThen(std::function<void()> done);
    bool isSaved() const;

private:
    ConfigSaver();
    // The timer's end: saves unless the tree changed during the wait and may wait longer.
    void saveWhenQuiet();
    void saveInBackground();
    void writeEnded(quint64 number, const QString& failure, qint64 tookMs);
    bool isWriting() const;
    void continueSaveThen();

    QTimer m_timer;
    quint64 m_savedNumber = 0;
    std::future<void> m_write;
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
};

} // namespace qv
