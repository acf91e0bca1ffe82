#include "engine/agents/ImportProgress.h"

#include "interfaces/SettingVariant.h"

#include <QScopeGuard>
#include <QStringList>

namespace qv {

namespace {
    // One line per folder path or entry identifier; neither holds a line break.
    const QChar s_separator = QLatin1Char('\n');

    QSet<QString> readSet(const ConfigEntryRef& entry, const QString& key)
    {
        const QString text = SettingVariant::toText(entry.GetContent(key));
        const QStringList lines = text.split(s_separator, Qt::SkipEmptyParts);
        return QSet<QString>(lines.begin(), lines.end());
    }

    QString joined(const QSet<QString>& values)
    {
        QStringList lines(values.begin(), values.end());
        lines.sort();
        return lines.join(s_separator);
    }
} // namespace

ImportProgress::ImportProgress(ConfigEntryRef importEntry)
    : m_entry(std::move(importEntry))
{
    if (m_entry) {
        m_folders = readSet(m_entry, foldersKey);
        m_items = readSet(m_entry, itemsKey);
        m_savedFolders = joined(m_folders);
        m_savedItems = joined(m_items);
    }
}

void ImportProgress::markItem(const QString& entryID)
{
    m_pendingItems.insert(entryID);
}

void ImportProgress::markFolder(const QString& folderPath)
{
    m_pendingFolders.insert(folderPath);
}

void ImportProgress::committed(bool succeeded)
{
    if (succeeded && !(m_pendingItems.isEmpty() && m_pendingFolders.isEmpty())) {
        m_items.unite(m_pendingItems);
        m_folders.unite(m_pendingFolders);
        m_changed = true;
    }
    m_pendingItems.clear();
    m_pendingFolders.clear();
    save();
}

void ImportProgress::save()
{
    // A write waits for its answer and serves calls meanwhile, which may come back here.
    if (!m_entry || !m_changed || m_saving)
        return;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    m_changed = false;
    // The items first: they are what a kill between the two writes must not lose.
    const QString items = joined(m_items);
    if (items != m_savedItems) {
        m_savedItems = items;
        m_entry.SetContent(items, itemsKey);
    }
    const QString folders = joined(m_folders);
    if (folders != m_savedFolders) {
        m_savedFolders = folders;
        m_entry.SetContent(folders, foldersKey);
    }
}

} // namespace qv
