#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/ErrorLogClient.h"

#include <optional>

namespace qv {

// One client's connection to the configuration store: every connector hands out the same
// shared root. The first one to be made loads the tree, the last one to end saves it.
class ConfigConnector : public AutomationObject
{
    Q_OBJECT
public:
    ConfigConnector();
    ~ConfigConnector() override;

    Q_INVOKABLE qv::ObjectHandle Cfg() const;
    Q_INVOKABLE QString Componant() const;
    Q_INVOKABLE QString Version() const;
    Q_INVOKABLE QString FullFileName() const;
    Q_INVOKABLE QString FileName() const;

private:
    bool m_counted = false;
    std::optional<ClassRegistration> m_registration;
};

} // namespace qv
