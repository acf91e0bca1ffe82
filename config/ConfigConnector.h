#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/ErrorLogClient.h"

#include <optional>

namespace qv {

// One client's connection to the configuration store: every connector hands out the same
// shared root. The first one to be made loads the tree, the last one to end saves it.
// Its members are read-only properties, so that the well-known path
// /org/qv/QVConfig/ConfigConnector/Cfg reaches the root.
class ConfigConnector : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::ObjectHandle Cfg READ Cfg)
    Q_PROPERTY(QString Componant READ Componant)
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(QString FullFileName READ FullFileName)
    Q_PROPERTY(QString FileName READ FileName)
public:
    ConfigConnector();
    ~ConfigConnector() override;

    qv::ObjectHandle Cfg() const;
    QString Componant() const;
    QString Version() const;
    QString FullFileName() const;
    QString FileName() const;

private:
    bool m_counted = false;
    std::optional<ClassRegistration> m_registration;
};

} // namespace qv
