#include "engine/agents/ImportProgress.h"

#include "engine/core/EngineVariant.h"

#include <QStringList>

namespace qv {

namespace {
    // One line per folder path or entry identifier; neither holds a line break.
    const QChar s_separator = QLatin1Char('\n');

    QSet<QString> readSet(const ConfigEntryRef& entry, const QString& key)
    {
        const QString text = EngineVariant::toText(entry.GetContent(key));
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
    if (!m_entry || !m_changed)
        return;
    m_entry.SetContent(joined(m_folders), foldersKey);
    m_entry.SetContent(joined(m_items), itemsKey);
    m_changed = false;
}

} // namespace qv
