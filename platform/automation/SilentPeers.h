#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

namespace qv {

// The processes that let a call of this one go past its bound. Each is asked whether it answers
// (the endpoint's Ping, bounded by the call bound), one ask at a time and again as each ask ends
// unanswered, until it answers or leaves the bus. Meanwhile a call to it waits at most a short
// while for the ask under way, and only the first call does; the others fail at once, as a call to
// a process that has gone. So a program that keeps calling a stopped process waits once per ask,
// not once per call.
class SilentPeers : public QObject
{
    Q_OBJECT
public:
    explicit SilentPeers(QDBusConnection bus, QObject* parent = nullptr);
    ~SilentPeers() override;

    bool isSilent(const QString& peer) const { return m_peers.contains(peer); }
    // A call to the peer went past its bound: from now on it is asked before it is called.
    void markSilent(const QString& peer);
    // The ask a call should wait for, or none when an earlier call already waited for it (the call
    // then fails at once). Only for a silent peer.
    std::optional<QDBusPendingCall> askToWaitFor(const QString& peer);
    // Takes the ask's outcome: the peer answers again, or the call that waited for it gives up.
    void afterWaiting(const QString& peer);

Q_SIGNALS:
    // A silent peer answered (or left the bus): calls go to it again as usual.
    void answersAgain(const QString& peer);

private:
    struct Peer
    {
        std::optional<QDBusPendingCall> ask;
        std::unique_ptr<QDBusPendingCallWatcher> watcher;
        QElapsedTimer asked;
        bool waitedFor = false;
    };

    void sendAsk(const QString& peer, Peer& state);
    void takeAnswer(const QString& peer);

    QDBusConnection m_bus;
    QHash<QString, std::shared_ptr<Peer>> m_peers;
};

} // namespace qv
