#pragma once

#include "interfaces/AgentSettingKeys.h"
#include "interfaces/ConfigSection.h"
#include "platform/runtime/AutomationTypes.h"

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class EngineRoot;

// An agent's settings in the configuration tree, below its key (the history's key, ".Agents." and
// the agent's number). Nothing of them is kept in memory but the key: every read and write goes to
// the tree at the moment of the call, so that the engine, the control panel and the configuration
// viewer always see the same value. While the key is empty every read and write fails
// (AutomationError 91), so that nothing is made below the root by mistake.
//
// The getters and lets trap their own failures under the setting's name (component "Stowlet",
// module "Agent"): a getter then returns its empty value, a let leaves the stored value as it was.
// A let of the agent's shape and schedule that the configuration store did not take because it
// does not answer also fails for the client that asked (ConfigSection::let).
// The read... and write... members throw instead, for routines trapped as a whole.
//
// The engine-wide switches of the root (FileDisabled, ImportDisabled, PurgeDisabled) override the
// agent's own: while one is set the agent reports its switch as set and leaves its key alone.
class AgentSettings
{
public:
    // The engine root above the agent's owner; null without them.
    using RootLink = std::function<std::shared_ptr<EngineRoot>()>;

    explicit AgentSettings(RootLink root);

    // MyRoot: the key, empty while the agent is not placed.
    const QString& key() const { return m_section.key(); }
    // Takes the key only when its entry exists; otherwise nothing changes.
    void setMyRoot(const QString& key);
    // Lets go of the key once the agent's entry is removed.
    void releaseKey() { m_section.setKey(QString()); }
    // The agent's number: the last part of its key.
    qint16 index() const;
    // Renames the agent's entry to the number; a number a sibling has changes nothing.
    void setIndex(qint16 number);
    // The section at the key, for the lists kept below it.
    const ConfigSection& section() const { return m_section; }

    QString monitorType() const { return m_section.get(AgentSettingKeys::monitorType); }
    void setMonitorType(const QString& value) const { m_section.let(AgentSettingKeys::monitorType, value); }
    QString storeFormat() const { return m_section.get(AgentSettingKeys::storeFormat); }
    void setStoreFormat(const QString& value) const { m_section.let(AgentSettingKeys::storeFormat, value); }
    QString storeUnits() const { return m_section.get(AgentSettingKeys::storeUnits); }
    // Only "Month", "Quarter" and "Year" are taken; any other unit is refused (logged).
    void setStoreUnits(const QString& value) const;
    QString fileAfterUnits() const { return m_section.get(AgentSettingKeys::fileAfterUnits); }
    void setFileAfterUnits(const QString& value) const { m_section.let(AgentSettingKeys::fileAfterUnits, value); }
    QString runPurgeAfterUnits() const { return m_section.get(AgentSettingKeys::runPurgeAfterUnits); }
    void setRunPurgeAfterUnits(const QString& value) const
    {
        m_section.let(AgentSettingKeys::runPurgeAfterUnits, value);
    }
    qint16 runPurgeAfterCount() const { return m_section.get(AgentSettingKeys::runPurgeAfterCount); }
    void setRunPurgeAfterCount(qint16 value) const { m_section.let(AgentSettingKeys::runPurgeAfterCount, value); }
    qint16 storeBoundary() const { return m_section.get(AgentSettingKeys::storeBoundary); }
    void setStoreBoundary(qint16 value) const { m_section.let(AgentSettingKeys::storeBoundary, value); }
    qint16 storeCount() const { return m_section.get(AgentSettingKeys::storeCount); }
    // A count below 1 is refused (logged).
    void setStoreCount(qint16 value) const;
    qint16 fileAfterCount() const { return m_section.get(AgentSettingKeys::fileAfterCount); }
    void setFileAfterCount(qint16 value) const { m_section.let(AgentSettingKeys::fileAfterCount, value); }
    qint16 removePeriod() const { return m_section.get(AgentSettingKeys::removePeriod); }
    void setRemovePeriod(qint16 value) const { m_section.let(AgentSettingKeys::removePeriod, value); }
    bool subFolders() const { return m_section.get(AgentSettingKeys::subFolders); }
    void setSubFolders(bool value) const { m_section.let(AgentSettingKeys::subFolders, value); }
    AutomationDate oldestItem() const { return m_section.get(AgentSettingKeys::oldestItem); }
    void setOldestItem(AutomationDate value) const { m_section.set(AgentSettingKeys::oldestItem, value); }
    AutomationDate importTime() const { return m_section.get(AgentSettingKeys::importTime); }
    void setImportTime(AutomationDate value) const { m_section.set(AgentSettingKeys::importTime, value); }
    AutomationDate lastPurge() const { return m_section.get(AgentSettingKeys::lastPurge); }
    void setLastPurge(AutomationDate value) const { m_section.set(AgentSettingKeys::lastPurge, value); }
    AutomationDate lastFile() const { return m_section.get(AgentSettingKeys::lastFile); }
    void setLastFile(AutomationDate value) const { m_section.set(AgentSettingKeys::lastFile, value); }
    QString name() const { return m_section.get(AgentSettingKeys::name); }

    // The switches, each overridden by the engine-wide switch of the same name.
    bool importDisabled() const;
    void setImportDisabled(bool value) const;
    bool fileDisabled() const;
    void setFileDisabled(bool value) const;
    bool purgeDisabled() const;
    // Writes only a change; switching purging back on also resets PurgeNotify to PNAsk.
    void setPurgeDisabled(bool value) const;

    qint32 purgeNotify() const { return m_section.get(AgentSettingKeys::purgeNotify); }
    // slPurgeNotify. PNDontPurge switches purging off and stores PNAsk, so that purging switched
    // on again asks first.
    void setPurgeNotify(qint32 value) const;

    // Untrapped: throw AutomationError.
    QString readName() const { return m_section.read(AgentSettingKeys::name); }
    void writeName(const QString& value) const { m_section.write(AgentSettingKeys::name, value); }
    // The highest watermark the next filing run may use; none while no limit is set.
    std::optional<AutomationDate> readWatermarkLimit() const;
    void writeWatermarkLimit(AutomationDate value) const { m_section.write(AgentSettingKeys::watermarkLimit, value); }

private:
    // An engine-wide switch, read through the root; throws without one.
    bool engineWide(bool (EngineRoot::*read)()) const;
    bool readSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)()) const;
    void writeSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)(), bool value) const;

    ConfigSection m_section;
    RootLink m_root;
};

} // namespace qv
