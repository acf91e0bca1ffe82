/*
 * Finds a chain of conversion steps from a tree's stored version to the current one and runs it.
 * SetPath has to come first, as it fills the list of steps; Convert then reads the stored version,
 * searches the route and applies its steps in turn, stopping at the first that fails.
 */
#include "config/ConfigConversion.h"

#include "platform/automation/AutomationError.h"
#include "config/ConvertStep.h"
#include "interfaces/ErrorTrap.h"

#include <QDir>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Config"), QStringLiteral("Convert"));
} // namespace

ConfigConversion::ConfigConversion()
{
    setClassName(QStringLiteral("Convert"));
}

bool ConfigConversion::SetPath(const QString& pstrFolderPath)
{
    // Done before the folder is checked, so a refused path leaves an empty list and not the steps
    // of an earlier folder.
    m_steps.emplace();
    return s_trap.value("SetPath", false, [&] {
        const QDir folder(pstrFolderPath);
        // The empty path is tested by itself because QDir takes it for the current folder, which
        // exists.
        if (pstrFolderPath.isEmpty() || !folder.exists())
            throw AutomationError(76, QStringLiteral("Path not found: ") + pstrFolderPath);
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
            auto step = std::make_shared<ConvertStep>();
            if (step->SetFile(file.absoluteFilePath()))
                m_steps->append(step);
        }
        return true;
    });
}

QList<std::shared_ptr<ConvertStep>> ConfigConversion::selectConvertStep(qint16 version, bool upward)
{
    QList<std::shared_ptr<ConvertStep>> steps;
    s_trap.run("SelectConvertStep", [&] {
        if (!m_steps)
            throw AutomationError::objectNotSet();
        for (const auto& step : *m_steps) {
            if ((upward ? step->LowVersion() : step->HighVersion()) == version)
                steps.append(step);
        }
    });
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
                // Steps are appended as the recursion returns, so the last step comes first. From
                // 3 to 1 by way of 2, the route holds 2 to 1 and then 3 to 2, which is why Convert
                // runs it backwards.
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
    return s_trap.value("Convert", false, [&] {
        const qint16 version = ConvertStep::storedVersion(pobjConfig);
        if (!findConversionRoute(version, currentVersion))
            return false;
        for (auto it = m_route.crbegin(); it != m_route.crend(); ++it) {
            if (!(*it)->Convert(pobjConfig)) {
                s_trap.log("Convert", QStringLiteral("Conversion step failed: ") + (*it)->fileName());
                return false;
            }
        }
        return true;
    });
}

} // namespace qv
