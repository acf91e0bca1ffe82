#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/core/EngineHistory.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace qv::test {

// A stand-in of the archive model for the engine's tests, built on what the model may ask of the
// root (EngineRoot): it hands out the agents the test gives it, links each of them to itself
// (agent -> history -> root, none of the links owning) and writes every call to a shared journal
// as "History.<member>".
class TestHistory : public AutomationObject, public EngineHistory
{
    Q_OBJECT
public:
    TestHistory(std::shared_ptr<QStringList> journal, QList<std::shared_ptr<EngineAgent>> agents);

    void setParent(const std::weak_ptr<EngineRoot>& root) override;
    void setMyRoot(const QString& key) override;
    QList<std::shared_ptr<EngineAgent>> agents() override { return m_agents; }
    void resetSearchItems() override { note(QStringLiteral("ResetSearchItems")); }
    void resetWatermark() override
    {
        note(QStringLiteral("ResetWatermark"));
        if (onResetWatermark)
            onResetWatermark();
    }
    void clearConfig() override;
    void deleteHistory() override;
    QString backupPath() override { return QString(); }
    ObjectHandle automationHandle() override { return handle(); }

    QString myRoot() const { return m_myRoot; }
    bool hasParent() const { return !m_parent.expired(); }
    // Parent: the root, while it lives.
    std::shared_ptr<EngineRoot> parent() const { return m_parent.lock(); }
    bool failClearConfig = false;
    // Runs inside ResetWatermark, as a client's call served while the real history writes.
    std::function<void()> onResetWatermark;

private:
    void note(const QString& member) { m_journal->append(QStringLiteral("History.") + member); }

    std::shared_ptr<QStringList> m_journal;
    QList<std::shared_ptr<EngineAgent>> m_agents;
    std::weak_ptr<EngineRoot> m_parent;
    QString m_myRoot;
};

} // namespace qv::test
