/*
 * Tracks peers that let a call run out its bound and notices when they can be called again.
 * markSilent lists the peer and sends a Ping; the Ping's end, seen by its watcher or by a caller
 * through afterWaiting, leads to takeAnswer, which either asks again or drops the peer and
 * signals. A caller takes the ask from askToWaitFor, waits, then calls afterWaiting, which marks a
 * still silent peer as waited for.
 */
#include "platform/automation/SilentPeers.h"

#include "platform/automation/BusEndpoint.h"
#include "platform/automation/CallBound.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAutomation)

namespace qv {

namespace {

    const QString noReplyName = QStringLiteral("org.freedesktop.DBus.Error.NoReply");

} // namespace

SilentPeers::SilentPeers(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

SilentPeers::~SilentPeers() = default;

void SilentPeers::markSilent(const QString& peer)
{
    if (peer.isEmpty() || m_peers.contains(peer))
        return;
    qCWarning(lcAutomation) << peer << "did not answer a call within" << CallBound::callMs()
                            << "ms; it is asked whether it answers before each call until it does";
    auto state = std::make_shared<Peer>();
    m_peers.insert(peer, state);
    sendAsk(peer, *state);
}

void SilentPeers::sendAsk(const QString& peer, Peer& state)
{
    QDBusMessage ping = QDBusMessage::createMethodCall(peer, QString::fromLatin1(BusEndpoint::path),
        QString::fromLatin1(BusEndpoint::interface), QStringLiteral("Ping"));
    // Without auto-start, a Ping to a name that has left the bus fails instead of launching a
    // program to answer it.
    ping.setAutoStartService(false);
    state.ask = m_bus.asyncCall(ping, CallBound::callMs());
    // takeAnswer needs this time because the bus also reports NoReply when a peer disconnects:
    // with a bound of 2000 ms, one after 50 ms means gone, one after 2000 ms means still silent.
    state.asked.start();
    state.waitedFor = false;
    state.watcher = std::make_unique<QDBusPendingCallWatcher>(*state.ask);
    connect(state.watcher.get(), &QDBusPendingCallWatcher::finished, this, [this, peer] { takeAnswer(peer); });
}

std::optional<QDBusPendingCall> SilentPeers::askToWaitFor(const QString& peer)
{
    const auto it = m_peers.constFind(peer);
    if (it == m_peers.constEnd())
        return std::nullopt;
    const std::shared_ptr<Peer> state = *it;
    if (state->waitedFor)
        return std::nullopt;
    return state->ask;
}

void SilentPeers::afterWaiting(const QString& peer)
{
    takeAnswer(peer);
    if (const auto it = m_peers.constFind(peer); it != m_peers.constEnd())
        (*it)->waitedFor = true;
}

void SilentPeers::takeAnswer(const QString& peer)
{
    const auto it = m_peers.constFind(peer);
    if (it == m_peers.constEnd() || !(*it)->ask || !(*it)->ask->isFinished())
        return;
    // This copy keeps the state alive after the peer is removed from the hash below.
    const std::shared_ptr<Peer> state = *it;
    const QDBusMessage reply = state->ask->reply();
    // A Ping that ran out its own bound: asked again, so that the peer is heard as soon as it runs.
    // Any other outcome (the answer, or the bus's word that the peer has gone) ends the silence.
    const bool outwaited = reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == noReplyName
        && state->asked.elapsed() >= CallBound::callMs() / 2;
    if (outwaited) {
        // The watcher may be emitting finished right now, so it is deleted later; sendAsk would
        // otherwise destroy it when storing the new one.
        state->watcher.release()->deleteLater();
        sendAsk(peer, *state);
        return;
    }
    state->watcher.release()->deleteLater();
    m_peers.remove(peer);
    qCInfo(lcAutomation) << peer << "answers again";
    // Emitted after the removal, so that a slot calling isSilent already gets false.
    Q_EMIT answersAgain(peer);
}

} // namespace qv
