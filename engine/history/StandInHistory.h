#pragma once

#include "engine/core/EngineHistory.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationObject.h"

namespace qv {

// The archive history the engine runs with until the archive model lands: it keeps its owner
// and key, reads the backup folder from the configuration and has no periods and no agents, so
// that every tick finds nothing to do. Clearing the configuration leaves the tree as it is.
class StandInHistory : public AutomationObject, public EngineHistory
{
    Q_OBJECT
    Q_PROPERTY(QString BackupPath READ backupPath)
    Q_PROPERTY(QString MyRoot READ myRoot)
public:
    StandInHistory();

    void setParent(const std::weak_ptr<EngineRoot>& root) override { m_parent = root; }
    void setMyRoot(const QString& key) override;
    QString myRoot() const { return m_settings.key(); }
    QList<std::shared_ptr<EngineAgent>> agents() override { return {}; }
    Q_INVOKABLE void ResetSearchItems() { resetSearchItems(); }
    Q_INVOKABLE void ResetWatermark() { resetWatermark(); }
    Q_INVOKABLE void ClearConfig() { clearConfig(); }
    Q_INVOKABLE void Delete() { deleteHistory(); }
    void resetSearchItems() override { }
    void resetWatermark() override { }
    void clearConfig() override { }
    void deleteHistory() override { m_parent.reset(); }
    QString backupPath() override;
    ObjectHandle automationHandle() override { return handle(); }

private:
    ClassRegistration m_registration { QStringLiteral("History"), QStringLiteral("Stowlet") };
    std::weak_ptr<EngineRoot> m_parent;
    // The history's section: MyRoot.
    ConfigSection m_settings;
};

} // namespace qv
