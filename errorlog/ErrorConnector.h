#pragma once

#include "platform/automation/AutomationObject.h"

#include <QString>

namespace qv {

class Error;

// What a client creates to reach the error log: every connector hands out the same one Error of
// the server. The first connector of the process makes that Error; when the last one ends, the
// process lets go of it, and the Error ends once its clients have released it too.
class ErrorConnector : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::ObjectHandle Error READ error)
    Q_PROPERTY(QString Componant READ componant)
    Q_PROPERTY(QString Version READ version)
    Q_PROPERTY(QString LogPath READ logPath)

public:
    ErrorConnector();
    ~ErrorConnector() override;

    ObjectHandle error() const;
    QString componant() const { return QStringLiteral("ErrorLog"); }
    QString version() const;
    // Fails with "object not set" while the process holds no Error.
    QString logPath() const;

    // The process-wide state, for tests.
    static std::shared_ptr<qv::Error> sharedError();
    static qint16 connectorCount();
};

} // namespace qv
