#pragma once

#include "interfaces/AttachResult.h"
#include "interfaces/StowletRef.h"

#include <QString>

namespace qv {

// A program's attachment to the archiving engine (the shape of ErrorLogClient): a
// StowletConnector made in QVStowlet (which D-Bus activation starts) and the one root object it
// hands out.
//
//   if (const AttachResult result = EngineClient::attach(); !result) { ... result.reason() ... }
//   StowletRef engine = EngineClient::stowlet();
//   EventConnection events(engine.handle(), [](const QString& event, QVariantList& args) { ... });
//   engine.Begin();
//
// detach() lets go of the root and then the connector; the last connector of all clients
// deletes the root in the engine.
class EngineClient
{
public:
    static constexpr const char* serverProgram = "QVStowlet";

    // Fails, with the reason, when the engine cannot be reached or gives no root.
    static AttachResult attach();
    // Attaches to a given root and connector (in-process ones in tests).
    static void attachTo(const ObjectHandle& stowlet, const ObjectHandle& connector = {});
    static void detach();
    static bool isAttached();
    static StowletRef stowlet();
    static ObjectHandle connector();
};

} // namespace qv
