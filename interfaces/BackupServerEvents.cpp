/*
 * Turns the server's untyped Status event into a typed onStatus call and carries the handler's
 * cancel flag back in the event's argument list.
 */
#include "interfaces/BackupServerEvents.h"

namespace qv {

void BackupServerEvents::connect(const BackupServerRef& server)
{
    m_connection.disconnect();
    m_connection = EventConnection(
        server.handle(),
        [this](const QString& event, QVariantList& args) {
            // Other events, an unset handler or fewer than three arguments leave args, and so the
            // cancel flag, as they came.
            if (event != QLatin1String("Status") || !onStatus || args.size() < 3)
                return;
            bool cancel = args.at(2).toBool();
            onStatus(SBBackupEvent(args.at(0).toInt()), args.at(1).toString(), cancel);
            args[2] = cancel;
        },
        [this] {
            if (onReadvised)
                onReadvised();
        });
}

} // namespace qv
