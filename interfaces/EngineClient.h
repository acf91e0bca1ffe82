#pragma once

#include "interfaces/StowletRef.h"

#include <QString>

namespace qv {

// A program's connection to the archiving engine: a StowletConnector made in QVStowlet (which
// D-Bus activation starts) and the one root object it hands out.
//
//   QString reason;
//   if (!EngineClient::connect(&reason)) { ... }
//   StowletRef engine = EngineClient::stowlet();
//   EventConnection events(engine.handle(), [](const QString& event, QVariantList& args) { ... });
//   engine.Begin();
//
// disconnect() lets go of the root and then the connector; the last connector of all clients
// deletes the root in the engine.
class EngineClient
{
public:
    static constexpr const char* serverProgram = "QVStowlet";

    // False, with the reason, when the engine cannot be reached or gives no root.
    static bool connect(QString* reason = nullptr);
    // Attaches to a given connector and root (in-process ones in tests).
    static void attachTo(const ObjectHandle& connector, const ObjectHandle& stowlet);
    static void disconnect();
    static bool isConnected();
    static StowletRef stowlet();
    static ObjectHandle connector();
};

} // namespace qv
