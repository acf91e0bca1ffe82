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
class RunMemo;

// What an item operation (file, import, find, delete) hands down the archive's levels with the
// item: whose item it is (the agent's name, the folder type the agent watches and the rule its
// dated stores are cut by), the mail client session copies are looked up in, and the monitor that
// counts what was done, and what the operation found on its way down for its next items (the
// destination folders, see RunMemo). The level that starts the operation (or a run of them) makes
// it once; the levels below take what they need from it instead of asking their owners again. The
// agent's settings and the session are read where they are used, so a context that lasts a run
// sees a change of them. Copies of a context share what it found.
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
    // The agent's MonitorType and store settings.
    AgentRule agentRule() const { return m_ruleSource ? m_ruleSource() : AgentRule {}; }
    std::shared_ptr<outlook::NameSpace> session() const { return m_sessionSource ? m_sessionSource() : nullptr; }
    // The monitor that counts the operation's outcome; null when the operation has none.
    const std::shared_ptr<Monitor>& monitor() const { return m_monitor; }
    // The folders found so far by the operation (or the run).
    RunMemo& memo() const { return *m_memo; }

    // The import run the operation belongs to, named by what tells it from a later import of the
    // same folder (the time it was scheduled for). Every copy such an import puts into a store
    // records the import and the item it was made of, in the store's own file and in the same
    // write as the copy, and an item whose copy the store already holds for the same import is not
    // copied again: an import started again after any stop, the engine or the whole session killed
    // included, archives each item once, whatever the configuration kept of its progress. Any
    // other operation (an automation client's own import call included) records nothing and looks
    // up nothing.
    void setImport(const QString& import) { m_import = import; }
    // The mark a copy of the item with that entry identifier carries for the import; none outside
    // an import run.
    std::optional<QString> importMark(const QString& entryID) const;

private:
    QString m_agentName;
    RuleSource m_ruleSource;
    SessionSource m_sessionSource;
    std::shared_ptr<Monitor> m_monitor;
    std::shared_ptr<RunMemo> m_memo;
    std::optional<QString> m_import;
};

} // namespace qv
