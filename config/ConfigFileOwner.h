#pragma once

#include <QString>

namespace qv {

// One configuration server at a time owns a configuration file, so that two servers (of two
// sessions of the same person) never write their whole trees over each other: the owner holds an
// exclusive flock on a lock file beside the file ("Config.xml.lock") for its whole life, and the
// kernel lets it go however the server ends, a kill included. The lock file names the process that
// holds it and, while its last save cannot be written (a full disk), why: what a server that waits
// for the file tells its clients. The lock file keeps one block of its own, written in place, so
// that saying so needs no room on the disk.
class ConfigFileOwner
{
public:
    explicit ConfigFileOwner(const QString& configPath);
    ~ConfigFileOwner();
    ConfigFileOwner(const ConfigFileOwner&) = delete;
    ConfigFileOwner& operator=(const ConfigFileOwner&) = delete;

    // Takes the file unless another process holds it; true when this one holds it, now or before.
    // A lock file that cannot be made at all is said by failure(): nobody can own the file then.
    bool tryTake();
    bool isHeld() const { return m_held; }
    // Why the lock file cannot be made; empty while it can.
    const QString& failure() const { return m_failure; }
    // Who holds the file, for a message: "process <n>", or "another process" when the lock file
    // does not say.
    QString holder() const;
    const QString& lockPath() const { return m_lockPath; }
    // The holder's save that could not be written (its failure), or empty once it has landed.
    void noteSaveWaits(const QString& failure);
    // Why the holder's last save has not landed, as it noted it; empty when it did not.
    QString holderSaveWaits() const;

private:
    void writeState(const QString& saveWaits);

    QString m_lockPath;
    int m_fd = -1;
    bool m_held = false;
    QString m_failure;
};

} // namespace qv
