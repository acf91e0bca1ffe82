#pragma once

#include "interfaces/BackupServerRef.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/EventSink.h"

#include <functional>

namespace qv {

// The background file copy's Status event, typed, for as long as the object lives: the event, its
// description (a source path, a count of characters copied or a failure) and the server's cancel
// flag, which a handler sets to stop the run at the server's next check. Status only informs: the
// server waits a few seconds for each answer and goes on without it, so the flag counts only from
// a handler that answers in time, and a handler that wants the run stopped sets it on every event
// until the run ends. A process that stalled gets the events it missed late, in order; one that
// fell too far behind is dropped, advised again, and told through onReadvised, which reads the
// server's state, since events were lost.
class BackupServerEvents
{
public:
    std::function<void(SBBackupEvent event, const QString& description, bool& cancel)> onStatus;
    std::function<void()> onReadvised;

    // Connects to the server (a connection held before is let go first); throws AutomationError
    // when the server cannot take it.
    void connect(const BackupServerRef& server);
    void disconnect() { m_connection.disconnect(); }
    bool isConnected() const { return m_connection.isConnected(); }

private:
    EventConnection m_connection;
};

} // namespace qv
