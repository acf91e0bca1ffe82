#include "config/ConfigConversion.h"

#include "platform/automation/AutomationError.h"
#include "config/ConvertStep.h"

#include <QDir>

namespace qv {

namespace {
    const QString s_component = QStringLiteral("Config");
    const QString s_module = QStringLiteral("Convert");
} // namespace

ConfigConversion::ConfigConversion()
{
    setClassName(QStringLiteral("Convert"));
}

bool ConfigConversion::SetPath(const QString& pstrFolderPath)
{
    m_steps.emplace();
    try {
        const QDir folder(pstrFolderPath);
        if (pstrFolderPath.isEmpty() || !folder.exists())
            throw AutomationError(76, QStringLiteral("Path not found: ") + pstrFolderPath);
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
            auto step = std::make_shared<ConvertStep>();
            if (step->SetFile(file.absoluteFilePath()))
                m_steps->append(step);
        }
        return true;
    } catch (const std::exception& e) {
        ErrorLogClient::logFailure(s_component, s_module, QStringLiteral("SetPath"), e);
    }
    return false;
}

QList<std::shared_ptr<ConvertStep>> ConfigConversion::selectConvertStep(qint16 version, bool upward)
{
    QList<std::shared_ptr<ConvertStep>> steps;
    try {
        if (!m_steps)
            throw AutomationError(
                AutomationError::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        for (const auto& step : *m_steps) {
            if ((upward ? step->LowVersion() : step->HighVersion()) == version)
                steps.append(step);
        }
    } catch (const std::exception& e) {
        ErrorLogClient::logFailure(s_component, s_module, QStringLiteral("SelectConvertStep"), e);
    }
    return steps;
}

bool ConfigConversion::findConversionRoute(qint16 from, qint16 to)
{
    if (m_depth == 0) {
        m_route.clear();
        m_searchPath.clear();
    }
    ++m_depth;
    bool found = false;
    if (from == to) {
        found = true;
    } else if (!m_searchPath.contains(from)) {
        m_searchPath.append(from);
        const bool upward = from < to;
        for (const auto& step : selectConvertStep(from, upward)) {
            const qint16 next = upward ? step->HighVersion() : step->LowVersion();
            if (upward ? next > to : next < to)
                break;
            if (findConversionRoute(next, to)) {
                m_route.append(step);
                found = true;
                break;
            }
        }
        m_searchPath.removeLast();
    }
    --m_depth;
    return found;
}

bool ConfigConversion::Convert(const ObjectHandle& pobjConfig)
{
    try {
        const qint16 version = ConvertStep::storedVersion(pobjConfig);
        if (!findConversionRoute(version, currentVersion))
            return false;
        for (auto it = m_route.crbegin(); it != m_route.crend(); ++it) {
            if (!(*it)->Convert(pobjConfig)) {
                ErrorLogClient::log(s_component, s_module, QStringLiteral("Convert"),
                    QStringLiteral("Conversion step failed: ") + (*it)->fileName());
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        ErrorLogClient::logFailure(s_component, s_module, QStringLiteral("Convert"), e);
    }
    return false;
}

} // namespace qv
