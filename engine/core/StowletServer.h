#pragma once

#include "engine/core/EngineHistory.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

class Monitor;
class Stowlet;

// The engine server's process-wide state: the monitor, the one root object and the count of
// connectors that got through their start-up. The first such connector attaches to the
// configuration store, seeds "Componants.Stowlet" from "StowletBootConfig.xml" beside the
// program when the section is missing, reads the identity values once and creates the root; the
// last one to go deletes the root and lets go of the shared objects. While the root lives there
// is one monitor: later connectors keep it. When the last connector goes in the middle of a tick,
// the run under way is asked to end (as a shutdown asks it) and the root is taken apart only once
// the tick has ended, so that its bookkeeping and the root's "Stop" note still reach their servers.
// Nor is the root taken apart while the process waits in a call: that waits for the call's end.
class StowletServer
{
public:
    static inline const QString bootFileName = QStringLiteral("StowletBootConfig.xml");

    // The program's start routine: keeps how the root makes its history (the archive model) and,
    // from the event loop, attaches to the error log, or shows "Unable to obtain reference to Error
    // Log" (a box nothing waits for).
    static void start(EngineHistory::Maker makeHistory);

    // A connector's first step: attaches the process to the error log unless it is, or shows
    // "Unable to obtain reference to Error Log". False when there is still no error log.
    static bool ensureErrorLog();
    // A connector's very first step: while another connector is making the root (and waits in a
    // call meanwhile), this one is served only once that has ended, so that both get the one root.
    // Throws CallDeferred then.
    static void awaitRootUnderWay();
    // A StowletConnector with an error log begins; true when it got through and is counted.
    static bool connect();
    // What a client that creates the class Stowlet itself gets: the one root, never a second one;
    // refused while there is none (the root is made by a connector's start-up).
    static std::shared_ptr<Stowlet> rootForClient();
    // A counted connector ends.
    static void disconnect();
    // The process ends (its event loop has returned, perhaps because its bus went away): the root
    // and the shared objects go now, while the application still runs.
    static void end();
    // The file timer's tick has returned: ends a winding down that waited for it.
    static void tickEnded();
    // The last connector went during a tick that has not ended yet.
    static bool windingDown();
    // Called once a winding down is over (the server may then end).
    static void setWoundDownHandler(std::function<void()> handler);

    static std::shared_ptr<Monitor> monitor();
    // Makes a monitor process-wide when there is none yet, and returns the one there is.
    static std::shared_ptr<Monitor> ensureMonitor();
    static std::shared_ptr<Stowlet> root();
    static int connectorCount();

    // Test hooks: where the boot file lies (default: the program's folder) and a clean process
    // state (which also drops a test's ErrorLogClient::setAttacher).
    static void setBootFolder(const QString& folder);
    static void reset();
};

} // namespace qv
