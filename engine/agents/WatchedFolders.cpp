#include "engine/agents/WatchedFolders.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"

#include <algorithm>

namespace qv {

namespace {
    const QString s_empty = QStringLiteral("Empty");
    const QString s_collection = QStringLiteral("Collection");
    const QString s_folders = QStringLiteral("Folders");
    // Below "FolderStarts", under the name of a watched folder's entry: the moment after which
    // that folder's items are filed while it has not caught up with its agent's watermark (the
    // zero date for a folder just added: all of them). Gone once a run has filed the folder through.
    const QString s_folderStarts = QStringLiteral("FolderStarts");

    QString pathOf(const ConfigEntryRef& entry)
    {
        return SettingVariant::toText(entry.GetContent());
    }
} // namespace

WatchedFolders::WatchedFolders(const ConfigSection& section)
    : m_section(section)
{
}

ConfigEntryRef WatchedFolders::list(const QString& contentType) const
{
    return m_section.entry(s_folders, contentType);
}

void WatchedFolders::appendPaths(QStringList& paths) const
{
    const ConfigEntryRef folders = list(s_collection);
    if (folders.ContentType() == s_empty)
        return;
    for (const ConfigEntryRef& entry : folders.ConfigEntries())
        paths.append(pathOf(entry));
}

void WatchedFolders::add(const QString& path) const
{
    const ConfigEntryRef folders = list(s_collection);
    if (folders.ContentType() != s_empty) {
        for (const ConfigEntryRef& entry : folders.ConfigEntries()) {
            if (pathOf(entry) == path)
                return;
        }
    }
    const ConfigEntryRef entry = folders.NewEntry(true, 0);
    if (!entry)
        throw AutomationError::objectNotSet();
    entry.SetContent(path);
    m_section.entry(s_folderStarts, s_collection)
        .Entry(entry.Name(), true, QStringLiteral("Date"), qint16(0))
        .SetContent(qint16(0));
}

bool WatchedFolders::remove(const QString& path) const
{
    const ConfigEntryRef folders = list(QString());
    if (folders.ContentType() == s_empty)
        return false;
    bool removed = false;
    // Over a copy of the list: the removals change the live one.
    for (const ConfigEntryRef& entry : folders.ConfigEntries()) {
        if (pathOf(entry) == path) {
            // Its starting point goes with it, so that no later entry of that name inherits it.
            dropStart(path);
            folders.Remove(entry.Name());
            removed = true;
        }
    }
    return removed;
}

ConfigEntryRef WatchedFolders::entry(const QString& path) const
{
    const ConfigEntryRef folders = list(s_collection);
    if (folders.ContentType() == s_empty)
        return {};
    for (const ConfigEntryRef& entry : folders.ConfigEntries()) {
        if (pathOf(entry) == path)
            return entry;
    }
    return {};
}

ConfigEntryRef WatchedFolders::start(const QString& path) const
{
    const ConfigEntryRef found = entry(path);
    if (!found)
        return {};
    return ConfigClient::requiredRoot().Entry(m_section.keyOf(s_folderStarts + QLatin1Char('.') + found.Name()));
}

void WatchedFolders::dropStart(const QString& path) const
{
    if (const ConfigEntryRef found = start(path))
        found.Parent().Remove(found.Name());
}

AutomationDate WatchedFolders::watermark(const QString& path, AutomationDate agentWatermark) const
{
    const ConfigEntryRef found = start(path);
    if (!found)
        return agentWatermark;
    return std::min(agentWatermark, SettingVariant::toDate(found.GetContent()));
}

} // namespace qv
