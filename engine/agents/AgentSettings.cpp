#include "engine/agents/AgentSettings.h"

#include "engine/core/EngineRoot.h"
#include "engine/core/ModelKey.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));

    // The units a dated store can span; the period arithmetic knows no other.
    bool isStoreUnit(const QString& unit)
    {
        return unit == QLatin1String("Month") || unit == QLatin1String("Quarter") || unit == QLatin1String("Year");
    }
} // namespace

AgentSettings::AgentSettings(RootLink root)
    : m_section(s_trap, QString(), ConfigSection::EmptyKey::Fails)
    , m_root(std::move(root))
{
}

// ---- The key ----

void AgentSettings::setMyRoot(const QString& key)
{
    s_trap.run("MyRoot", [&] {
        if (ConfigClient::requiredRoot().Entry(key))
            m_section.setKey(key);
    });
}

qint16 AgentSettings::index() const
{
    return s_trap.value("Index", qint16(0), [&] {
        if (key().isEmpty())
            throw AutomationError::invalidCall();
        return ModelKey::indexOfReference(key());
    });
}

void AgentSettings::setIndex(qint16 number)
{
    s_trap.run("Index", [&] {
        if (key().isEmpty())
            throw AutomationError::objectNotSet();
        const ConfigEntryRef entry = ConfigClient::requiredRoot().Entry(key());
        if (!entry)
            throw AutomationError::objectNotSet();
        // A number a sibling already has is refused and changes nothing.
        if (entry.SetName(QString::number(number), false))
            m_section.setKey(entry.SubReference());
    });
}

// ---- The store shape ----

void AgentSettings::setStoreUnits(const QString& value) const
{
    // A store spans whole months, quarters or years; another unit would make stores without a span.
    if (!isStoreUnit(value)) {
        s_trap.log(AgentSettingKeys::storeUnits.name(), QStringLiteral("Store units refused: ") + value);
        return;
    }
    m_section.let(AgentSettingKeys::storeUnits, value);
}

void AgentSettings::setStoreCount(qint16 value) const
{
    // A store spans at least one unit; the period arithmetic divides by the count.
    if (value < 1) {
        s_trap.log(
            AgentSettingKeys::storeCount.name(), QStringLiteral("Store count refused: ") + QString::number(value));
        return;
    }
    m_section.let(AgentSettingKeys::storeCount, value);
}

// ---- The switches ----

bool AgentSettings::engineWide(bool (EngineRoot::*read)()) const
{
    const std::shared_ptr<EngineRoot> root = m_root();
    if (!root)
        throw AutomationError::objectNotSet();
    return ((*root).*read)();
}

bool AgentSettings::readSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)()) const
{
    return s_trap.value(setting.name(), false, [&] {
        // While the engine-wide switch is set the agent's own key is neither read nor made.
        if (engineWide(read))
            return true;
        return m_section.read(setting);
    });
}

void AgentSettings::writeSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)(), bool value) const
{
    s_trap.run(setting.name(), [&] {
        if (!engineWide(read))
            m_section.write(setting, value);
    });
}

bool AgentSettings::importDisabled() const
{
    return readSwitch(AgentSettingKeys::importDisabled, &EngineRoot::importDisabled);
}

void AgentSettings::setImportDisabled(bool value) const
{
    writeSwitch(AgentSettingKeys::importDisabled, &EngineRoot::importDisabled, value);
}

bool AgentSettings::fileDisabled() const
{
    return readSwitch(AgentSettingKeys::fileDisabled, &EngineRoot::fileDisabled);
}

void AgentSettings::setFileDisabled(bool value) const
{
    writeSwitch(AgentSettingKeys::fileDisabled, &EngineRoot::fileDisabled, value);
}

bool AgentSettings::purgeDisabled() const
{
    return readSwitch(AgentSettingKeys::purgeDisabled, &EngineRoot::purgeDisabled);
}

void AgentSettings::setPurgeDisabled(bool value) const
{
    const auto& purgeNotify = AgentSettingKeys::purgeNotify;
    s_trap.run(AgentSettingKeys::purgeDisabled.name(), [&] {
        if (engineWide(&EngineRoot::purgeDisabled))
            return;
        if (m_section.read(AgentSettingKeys::purgeDisabled) == value)
            return;
        m_section.write(AgentSettingKeys::purgeDisabled, value);
        // Purging switched back on: the agent asks again before its next purge.
        if (!value)
            m_section.entry(purgeNotify.name(), purgeNotify.contentType(), purgeNotify.defaultValue())
                .SetContent(QVariant::fromValue(qint32(0)));
    });
}

void AgentSettings::setPurgeNotify(qint32 value) const
{
    s_trap.run(AgentSettingKeys::purgeNotify.name(), [&] {
        m_section.write(AgentSettingKeys::purgeNotify, value);
        if (value != qint32(slPurgeNotify::PNDontPurge))
            return;
        // "Don't purge" is no lasting answer: purging goes off and the next time it is on, the
        // agent asks again.
        setPurgeDisabled(true);
        m_section.write(AgentSettingKeys::purgeNotify, qint32(slPurgeNotify::PNAsk));
    });
}

// ---- Filing ----

std::optional<AutomationDate> AgentSettings::readWatermarkLimit() const
{
    const QVariant limit = m_section.read(AgentSettingKeys::watermarkLimit);
    if (!limit.isValid() || limit.isNull())
        return std::nullopt;
    return SettingVariant::toDate(limit);
}

} // namespace qv
