#include "engine/core/tests/TestHistory.h"

#include "platform/automation/AutomationError.h"

namespace qv::test {

TestHistory::TestHistory(std::shared_ptr<QStringList> journal, QList<std::shared_ptr<EngineAgent>> agents)
    : m_journal(std::move(journal))
    , m_agents(std::move(agents))
{
}

void TestHistory::setParent(const std::weak_ptr<Stowlet>& root)
{
    m_parent = root;
    note(QStringLiteral("Parent"));
}

void TestHistory::setMyRoot(const QString& key)
{
    m_myRoot = key;
    note(QStringLiteral("MyRoot ") + key);
}

void TestHistory::clearConfig()
{
    note(QStringLiteral("ClearConfig"));
    if (failClearConfig)
        throw AutomationError(AutomationError::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
}

void TestHistory::deleteHistory()
{
    note(QStringLiteral("Delete"));
    m_agents.clear();
    m_parent.reset();
}

} // namespace qv::test
