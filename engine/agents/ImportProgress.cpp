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
    m_items.insert(entryID);
    m_changed = true;
}

void ImportProgress::markFolder(const QString& folderPath)
{
    m_folders.insert(folderPath);
    m_changed = true;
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
