#include "engine/core/FilingContext.h"

namespace qv {

FilingContext::FilingContext(QString agentName, RuleSource rule, SessionSource session, std::shared_ptr<Monitor> monitor)
    : m_agentName(std::move(agentName))
    , m_ruleSource(std::move(rule))
    , m_sessionSource(std::move(session))
    , m_monitor(std::move(monitor))
{
}

const FilingContext::AgentRule& FilingContext::rule() const
{
    if (!m_rule)
        m_rule = m_ruleSource ? m_ruleSource() : AgentRule {};
    return *m_rule;
}

std::shared_ptr<outlook::NameSpace> FilingContext::session() const
{
    // A session that could not be had is asked for again at the next use.
    if (!m_session || !*m_session) {
        std::shared_ptr<outlook::NameSpace> found = m_sessionSource ? m_sessionSource() : nullptr;
        if (!found)
            return nullptr;
        m_session = std::move(found);
    }
    return *m_session;
}

} // namespace qv
