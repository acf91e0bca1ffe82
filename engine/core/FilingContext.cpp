/*
 * Builds the context with one new RunMemo, which its copies share by pointer, and forms import
 * marks from the import name set later.
 */
#include "engine/core/FilingContext.h"

#include "engine/core/RunMemo.h"

namespace qv {

FilingContext::FilingContext(
    QString agentName, RuleSource rule, SessionSource session, std::shared_ptr<Monitor> monitor)
    : m_agentName(std::move(agentName))
    , m_ruleSource(std::move(rule))
    , m_sessionSource(std::move(session))
    , m_monitor(std::move(monitor))
    , m_memo(std::make_shared<RunMemo>())
{
}

std::optional<QString> FilingContext::importMark(const QString& entryID) const
{
    if (!m_import)
        return std::nullopt;
    // Import "A" and entry "E7" give "A E7".
    return *m_import + QLatin1Char(' ') + entryID;
}

} // namespace qv
