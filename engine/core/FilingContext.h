#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv::outlook {
class NameSpace;
} // namespace qv::outlook

namespace qv {

class Monitor;

// What an item operation (file, import, find, delete) hands down the archive's levels with the
// item: whose item it is (the agent's name, the folder type the agent watches and the rule its
// dated stores are cut by), the mail client session copies are looked up in, and the monitor that
// counts what was done. The level that starts the operation makes it once; the levels below take
// what they need from it instead of asking their owners again. The agent's settings and the
// session are read on first use, at most once for the context's life.
class FilingContext
{
public:
    // The agent settings by which an agent store makes its dated stores.
    struct StoreRule
    {
        QString units; // StoreUnits: "Month", "Quarter" or "Year"
        qint32 count = 0; // StoreCount
        QString format; // StoreFormat, the stores' folder-name template
    };
    // What is read of the agent: its MonitorType and its store rule; an empty type and no rule
    // when there is no agent of the name.
    struct AgentRule
    {
        QString typeName;
        std::optional<StoreRule> storeRule;
    };
    using RuleSource = std::function<AgentRule()>;
    // The session's namespace; nullptr when unavailable.
    using SessionSource = std::function<std::shared_ptr<outlook::NameSpace>()>;

    FilingContext(QString agentName, RuleSource rule, SessionSource session, std::shared_ptr<Monitor> monitor = {});

    const QString& agentName() const { return m_agentName; }
    // The MonitorType of the agent; empty text when there is none.
    const QString& agentTypeName() const { return rule().typeName; }
    // The agent's store settings; none when there is no agent of the name.
    const std::optional<StoreRule>& storeRule() const { return rule().storeRule; }
    std::shared_ptr<outlook::NameSpace> session() const;
    // The monitor that counts the operation's outcome; null when the operation has none.
    const std::shared_ptr<Monitor>& monitor() const { return m_monitor; }

private:
    const AgentRule& rule() const;

    QString m_agentName;
    RuleSource m_ruleSource;
    SessionSource m_sessionSource;
    std::shared_ptr<Monitor> m_monitor;
    mutable std::optional<AgentRule> m_rule;
    mutable std::optional<std::shared_ptr<outlook::NameSpace>> m_session;
};

} // namespace qv
