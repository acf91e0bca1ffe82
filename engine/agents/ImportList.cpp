/*
 * Keeps a list of folder paths with a sub-folder flag in the configuration, holding no copy of its
 * own. Each call finds the list afresh through the section and matches entries by the path stored
 * in them, not by entry name. Changes and look-ups go through one search, so several entries with
 * the same path are handled there, and failures are left to the caller.
 */
#include "engine/agents/ImportList.h"

#include "interfaces/ConfigSection.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    const QString s_empty = QStringLiteral("Empty");
    const QString s_collection = QStringLiteral("Collection");
    const QString s_imports = QStringLiteral("Imports");
    const QString s_folderPath = QStringLiteral("FolderPath");
    const QString s_subfolders = QStringLiteral("Subfolders");

    QString pathOf(const ConfigEntryRef& entry)
    {
        return SettingVariant::toText(entry.GetContent(s_folderPath));
    }
} // namespace

// Only a reference is kept, so the section must outlive this object.
ImportList::ImportList(const ConfigSection& section)
    : m_section(section)
{
}

ConfigEntryRef ImportList::list() const
{
    return m_section.entry(s_imports, s_collection);
}

QList<ConfigEntryRef> ImportList::entries(const QString& path) const
{
    const ConfigEntryRef imports = list();
    // A list without entries reports this content type and is answered before its entries are
    // asked for.
    if (imports.ContentType() == s_empty)
        return {};
    QList<ConfigEntryRef> found;
    for (const ConfigEntryRef& entry : imports.ConfigEntries()) {
        if (pathOf(entry) == path)
            found.append(entry);
    }
    return found;
}

void ImportList::appendPaths(QStringList& paths) const
{
    const ConfigEntryRef imports = list();
    if (imports.ContentType() == s_empty)
        return;
    for (const ConfigEntryRef& entry : imports.ConfigEntries())
        paths.append(pathOf(entry));
}

void ImportList::add(const QString& path, bool subfolders) const
{
    // A path already listed returns here, so its flag is not overwritten; setSubfolders is the way
    // to change it.
    if (!entries(path).isEmpty())
        return;
    const ConfigEntryRef entry = list().NewEntry(true, 0);
    if (!entry)
        throw AutomationError::objectNotSet();
    const auto addChild = [&](const QString& name, const QVariant& value) {
        const ConfigEntryRef child = entry.NewEntry(true, 0);
        if (!child)
            throw AutomationError::objectNotSet();
        child.SetName(name, true);
        child.SetContent(value);
    };
    addChild(s_folderPath, path);
    addChild(s_subfolders, subfolders);
}

bool ImportList::remove(const QString& path) const
{
    const ConfigEntryRef imports = list();
    // The matches are gathered before the first removal, so the list is not changed while it is
    // being walked.
    const QList<ConfigEntryRef> found = entries(path);
    for (const ConfigEntryRef& entry : found)
        imports.Remove(entry.Name());
    return !found.isEmpty();
}

bool ImportList::subfolders(const QString& path) const
{
    const QList<ConfigEntryRef> found = entries(path);
    // The emptiness test must come first, as constLast needs an element. With two entries of one
    // path, the later one decides.
    return !found.isEmpty() && SettingVariant::toBoolean(found.constLast().GetContent(s_subfolders));
}

bool ImportList::setSubfolders(const QString& path, bool subfolders) const
{
    const QList<ConfigEntryRef> found = entries(path);
    for (const ConfigEntryRef& entry : found)
        entry.SetContent(subfolders, s_subfolders);
    return !found.isEmpty();
}

ConfigEntryRef ImportList::entry(const QString& path) const
{
    // Takes the first match, and a default-constructed reference when there is none.
    return entries(path).value(0);
}

} // namespace qv
