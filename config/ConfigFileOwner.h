#pragma once

#include <QString>

namespace qv {

// One configuration server at a time owns a configuration file, so that two servers (of two
// sessions of the same person) never write their whole trees over each other: the owner holds an
// exclusive flock on a lock file beside the file ("Config.xml.lock") for its whole life, and the
// kernel lets it go however the server ends, a kill included. The lock file names the process that
// holds it, for the message of a server that waits for it in vain.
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

private:
    QString m_lockPath;
    int m_fd = -1;
    bool m_held = false;
    QString m_failure;
};

} // namespace qv
