/*
 * Keeps one store's key and reaches the values below it through a section bound to that key, using
 * a table that fixes each setting's name, conversion and treatment when missing. setMyRoot has to
 * come first, because the section starts with an empty key. Values are not cached here. Calls to
 * get and set are trapped, while write and direct entry access let a failure reach the caller.
 */
#include "engine/stores/StoreSettings.h"

#include "engine/core/ModelKey.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/SettingVariant.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), StoreSettings::module);

    // How each key is read: FolderFormat is made empty when missing, the span is only read, the
    // watermark is made holding 0.
    const ConfigSetting<QString> s_folderFormat { "FolderFormat", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    const ConfigSetting<AutomationDate> s_firstEntry { "FirstEntry", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toDate };
    const ConfigSetting<AutomationDate> s_lastEntry { "LastEntry", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toDate };
    const ConfigSetting<AutomationDate> s_fileWatermark { "FileWatermark", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    const ConfigSetting<qint32> s_itemsCount { "ItemsCount", "", QVariant(), MissingKey::Create,
        &SettingVariant::toLong };
} // namespace

StoreSettings::StoreSettings()
    : m_section(s_trap, QString())
{
}

void StoreSettings::setMyRoot(const QString& key)
{
    // The entry is asked for before either assignment, so a failure leaves both the kept key and
    // the section on the previous store.
    s_trap.run("MyRoot", [&] {
        if (ConfigClient::root().Entry(key, true)) {
            m_myRoot = key;
            m_section.setKey(key);
        }
    });
}

qint16 StoreSettings::index() const
{
    // A key ending in ".Stores.3" gives 3.
    return s_trap.value("Index", qint16(0), [&] { return ModelKey::indexOfReference(m_myRoot); });
}

QString StoreSettings::folderFormat() const
{
    return m_section.get(s_folderFormat);
}

QString StoreSettings::storedFolderFormat() const
{
    // Goes to the entry itself instead of get, so that a failed read is not mistaken for an empty
    // template.
    return SettingVariant::toText(m_section.entry(s_folderFormat.name()).GetContent());
}

void StoreSettings::storeFolderFormat(const QString& format) const
{
    m_section.entry(s_folderFormat.name()).SetContent(format);
}

AutomationDate StoreSettings::firstEntry() const
{
    return m_section.get(s_firstEntry);
}

void StoreSettings::setFirstEntry(AutomationDate value)
{
    m_section.set(s_firstEntry, value);
}

AutomationDate StoreSettings::lastEntry() const
{
    return m_section.get(s_lastEntry);
}

void StoreSettings::setLastEntry(AutomationDate value)
{
    m_section.set(s_lastEntry, value);
}

AutomationDate StoreSettings::fileWatermark() const
{
    return m_section.get(s_fileWatermark);
}

void StoreSettings::writeFileWatermark(AutomationDate value) const
{
    m_section.write(s_fileWatermark, value);
}

void StoreSettings::writeItemsCount(qint32 count) const
{
    m_section.write(s_itemsCount, count);
}

} // namespace qv
