/*
 * Reads and writes an agent store's settings in the configuration tree, below one key that the
 * section holds. The folder name is read through the section, while its previous name and the
 * store records are reached straight from the configuration root. Store records are children of
 * the Stores entry under that key, and walking them also removes the incomplete ones.
 */
#include "engine/stores/AgentStoreSettings.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/SettingVariant.h"
#include "platform/runtime/NumberText.h"

#include <algorithm>

namespace qv {

namespace {
    const ConfigSetting<QString> s_folderName { "FolderName", "String", QString(), MissingKey::Create,
        &SettingVariant::toText };
    constexpr const char* s_previousFolderName = "PreviousFolderName";

    // A store's record is complete once it holds its folder-name template, which its creation
    // writes last, after the span.
    bool isCompleteStoreRecord(const ConfigEntryRef& record)
    {
        const ConfigEntryRef format = record.Entry(QStringLiteral("FolderFormat"));
        // A missing template and an empty one both count as incomplete.
        return format && !SettingVariant::toText(format.GetContent()).isEmpty();
    }
} // namespace

AgentStoreSettings::AgentStoreSettings(ErrorTrap trap)
    : m_section(std::move(trap), QString())
{
}

QString AgentStoreSettings::folderName() const
{
    return m_section.get(s_folderName);
}

void AgentStoreSettings::setFolderName(const QString& name) const
{
    trap().run("FolderName", [&] { ConfigClient::root().SetContent(name, m_section.keyOf("FolderName")); });
}

QString AgentStoreSettings::previousFolderName() const
{
    const ConfigEntryRef previous = ConfigClient::root().Entry(m_section.keyOf(s_previousFolderName));
    // No entry and an entry with empty text give the same answer.
    return previous ? SettingVariant::toText(previous.GetContent()) : QString();
}

void AgentStoreSettings::dropPreviousFolderName() const
{
    // The check makes a repeated call, or one with no previous name, do nothing.
    if (ConfigClient::root().Entry(m_section.keyOf(s_previousFolderName)))
        ConfigClient::root().Remove(m_section.keyOf(s_previousFolderName));
}

void AgentStoreSettings::forEachStoreRecord(const std::function<void(const QString& storeKey)>& load) const
{
    const ConfigEntryRef node = ConfigClient::root().Entry(key(), true);
    if (!node)
        return;
    const ConfigEntryRef list = node.Entry(QStringLiteral("Stores"), true);
    if (!list || list.ContentType() == QLatin1String("Empty"))
        return;
    for (const ConfigEntryRef& child : list.ConfigEntries()) {
        // A record that a creation stopped before completing names no store: it goes.
        if (!isCompleteStoreRecord(child)) {
            trap().log("MyRoot", QStringLiteral("Half-made store record removed: ") + child.SubReference());
            list.Remove(child.Name());
            continue;
        }
        // Nothing is caught here, so a load that throws ends the walk and leaves the later records
        // unvisited.
        load(child.SubReference());
    }
}

QString AgentStoreSettings::storeRecordKey(qint32 number) const
{
    // With key "A.B" and number 3 this gives "A.B.Stores.3".
    return key() + QStringLiteral(".Stores.") + QString::number(number);
}

qint32 AgentStoreSettings::highestStoreRecord() const
{
    // Stays 0 when there are no records. Gaps are not filled: records 1, 2 and 7 give 7.
    qint32 highest = 0;
    const ConfigEntryRef list = ConfigClient::root().Entry(key() + QStringLiteral(".Stores"));
    if (list && list.ContentType() != QLatin1String("Empty")) {
        // Names are compared as numbers, so 10 ranks above 9.
        for (const ConfigEntryRef& child : list.ConfigEntries())
            highest = std::max<qint32>(highest, qint32(NumberText::leadingNumber(child.Name())));
    }
    return highest;
}

void AgentStoreSettings::removeStoreRecord(const QString& storeKey) const
{
    const ConfigEntryRef list = ConfigClient::root().Entry(key() + QStringLiteral(".Stores"));
    // The list removes by child name, so "A.B.Stores.3" is cut to "3"; storeKey must therefore
    // belong to this list.
    if (list && ConfigClient::root().Entry(storeKey))
        list.Remove(storeKey.section(QLatin1Char('.'), -1));
}

} // namespace qv
