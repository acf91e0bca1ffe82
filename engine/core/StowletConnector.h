#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/ErrorLogClient.h"

#include <optional>

namespace qv {

// A client's way into the engine: every connector hands out the same root object. The first one
// that gets through its start-up creates the root, the last one deletes it (StowletServer).
class StowletConnector : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::ObjectHandle Stowlet READ stowlet)
    Q_PROPERTY(QString Componant READ componant)
    Q_PROPERTY(QString Version READ version)
public:
    StowletConnector();
    ~StowletConnector() override;

    // Nothing while no connector has got through its start-up.
    ObjectHandle stowlet() const;
    QString componant() const;
    QString version() const;
    bool isCounted() const { return m_counted; }

private:
    std::optional<ClassRegistration> m_registration;
    bool m_counted = false;
};

} // namespace qv
