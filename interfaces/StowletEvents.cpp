/*
 * Holds one event connection to the engine root and turns its named events into typed handler
 * calls. Arguments arrive as a variant list that dispatch unpacks, and for Notify it writes the
 * answer back into the same list.
 */
#include "interfaces/StowletEvents.h"

namespace qv {

void StowletEvents::connect(const StowletRef& engine)
{
    // Let go before the new connection is made, so the two never deliver side by side.
    m_connection.disconnect();
    m_connection = EventConnection(
        engine.handle(), [this](const QString& event, QVariantList& args) { dispatch(event, args); },
        [this] {
            if (onReadvised)
                onReadvised();
        });
    m_connection.setWithdrawn([this](const QString& event) {
        if (event == QLatin1String("Notify") && onNotifyWithdrawn)
            onNotifyWithdrawn();
    });
}

EngineActivity StowletEvents::activityOf(const QString& text)
{
    if (text == QLatin1String("Start"))
        return EngineActivity::Start;
    if (text == QLatin1String("Complete"))
        return EngineActivity::Complete;
    if (text == QLatin1String("Stop"))
        return EngineActivity::Stop;
    if (text == QLatin1String("Shutdown"))
        return EngineActivity::Shutdown;
    // The match is exact and case-sensitive: "stop" ends here too, and the handler is still
    // called.
    return EngineActivity::Other;
}

void StowletEvents::dispatch(const QString& event, QVariantList& args) const
{
    if (event == QLatin1String("Run")) {
        // value(0) yields an invalid variant when the argument is missing, which reads as false.
        if (onRun)
            onRun(args.value(0).toBool());
    } else if (event == QLatin1String("Configured")) {
        if (onConfigured)
            onConfigured(args.value(0).toBool());
    } else if (event == QLatin1String("Activity")) {
        if (onActivity)
            onActivity(activityOf(args.value(0).toString()));
    } else if (event == QLatin1String("Notify") && onNotify && args.size() >= 3) {
        // At least three arguments are certain here, so at() stays in range.
        slPurgeNotifyResult answer = slPurgeNotifyResult(args.at(2).toInt());
        onNotify(SLNotifyType(args.at(0).toInt()), args.at(1), answer);
        // The engine's answer is a 16-bit integer.
        args[2] = QVariant::fromValue(qint16(answer));
    }
}

} // namespace qv
