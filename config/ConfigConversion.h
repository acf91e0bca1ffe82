#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/ErrorLogClient.h"

#include <QList>
#include <memory>
#include <optional>

namespace qv {

class ConvertStep;

// The automation class "Convert": reads a folder of step programs and brings a configuration
// tree from its stored version to version 1 by running a route of steps. The route search is
// depth-first in the folder's order (by file name) and never returns to a version already on its
// current path, so a cycle of steps cannot make it loop.
class ConfigConversion : public AutomationObject
{
    Q_OBJECT
public:
    static constexpr qint16 currentVersion = 1;

    ConfigConversion();

    Q_INVOKABLE bool SetPath(const QString& pstrFolderPath);
    Q_INVOKABLE void put_LowVersion(qint16 version) { m_lowVersion = version; }
    Q_INVOKABLE void put_HighVersion(qint16 version) { m_highVersion = version; }
    Q_INVOKABLE qint16 LowVersion() const { return m_lowVersion; }
    Q_INVOKABLE qint16 HighVersion() const { return m_highVersion; }
    Q_INVOKABLE bool Convert(const qv::ObjectHandle& pobjConfig);

    // The last route found, the step that reaches the target first.
    QList<std::shared_ptr<ConvertStep>> route() const { return m_route; }
    bool findConversionRoute(qint16 from, qint16 to);

private:
    QList<std::shared_ptr<ConvertStep>> selectConvertStep(qint16 version, bool upward);

    std::optional<QList<std::shared_ptr<ConvertStep>>> m_steps;
    QList<std::shared_ptr<ConvertStep>> m_route;
    QList<qint16> m_searchPath;
    int m_depth = 0;
    qint16 m_lowVersion = 0;
    qint16 m_highVersion = 0;
    ClassRegistration m_registration { QStringLiteral("Convert"), QStringLiteral("Config") };
};

} // namespace qv
