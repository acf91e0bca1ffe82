#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/core/EngineHistory.h"

#include <QStringList>
#include <memory>

namespace qv::test {

// A history for the engine's tests: it hands out the agents the test gives it and writes every
// call to a shared journal as "History.<member>".
class TestHistory : public AutomationObject, public EngineHistory
{
    Q_OBJECT
public:
    TestHistory(std::shared_ptr<QStringList> journal, QList<std::shared_ptr<EngineAgent>> agents);

    void setParent(const std::weak_ptr<Stowlet>& root) override;
    void setMyRoot(const QString& key) override;
    QList<std::shared_ptr<EngineAgent>> agents() override { return m_agents; }
    void resetSearchItems() override { note(QStringLiteral("ResetSearchItems")); }
    void resetWatermark() override { note(QStringLiteral("ResetWatermark")); }
    void clearConfig() override;
    void deleteHistory() override;
    QString backupPath() override { return QString(); }
    ObjectHandle automationHandle() override { return handle(); }

    QString myRoot() const { return m_myRoot; }
    bool hasParent() const { return !m_parent.expired(); }
    bool failClearConfig = false;

private:
    void note(const QString& member) { m_journal->append(QStringLiteral("History.") + member); }

    std::shared_ptr<QStringList> m_journal;
    QList<std::shared_ptr<EngineAgent>> m_agents;
    std::weak_ptr<Stowlet> m_parent;
    QString m_myRoot;
};

} // namespace qv::test
