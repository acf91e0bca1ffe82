/*
 * Numbers each change to the shared configuration tree and remembers which entry it touched, so
 * that a client can catch up from the number it last saw. The entry hooks climb the parent links
 * to decide whether a change belongs to the shared tree; record then raises the number, keeps the
 * entry, publishes the number in the beacon and calls the hook. changesSince reads the records
 * back and gives each entry's present state. Entries are held by weak links, so the journal keeps
 * none of them alive.
 */
#include "config/ConfigChangeJournal.h"

#include "config/ConfigChildList.h"
#include "config/ConfigEntry.h"
#include "config/ConfigLog.h"

#include <QSet>

namespace qv {

namespace {

    QVariant idVariant(quint64 id)
    {
        // A Double holds whole numbers exactly up to 2 to the power of 53, so ids and change
        // numbers below that arrive unchanged.
        return double(id);
    }

} // namespace

ConfigChangeJournal& ConfigChangeJournal::instance()
{
    static ConfigChangeJournal s_journal;
    return s_journal;
}

void ConfigChangeJournal::setRoot(const std::shared_ptr<ConfigEntry>& root)
{
    m_root = root;
    m_rootAddress = root.get();
    m_records.clear();
    ++m_number;
    // The floor rises with the number: when the number goes from 7 to 8, a reader at 7 is below
    // the floor of 8 and gets the whole new tree.
    m_floor = m_number;
    m_beacon.publish(m_number);
}

bool ConfigChangeJournal::sharedNow(const ConfigEntry& entry) const
{
    if (!m_rootAddress)
        return false;
    const ConfigEntry* top = &entry;
    for (auto parent = entry.parentEntry(); parent; parent = parent->parentEntry())
        top = parent.get();
    return top == m_rootAddress;
}

bool ConfigChangeJournal::isShared(const ConfigEntry& entry)
{
    return instance().sharedNow(entry);
}

void ConfigChangeJournal::noteChange(ConfigEntry& entry, bool wasShared)
{
    ConfigChangeJournal& journal = instance();
    if (wasShared || journal.sharedNow(entry))
        journal.record(entry);
}

void ConfigChangeJournal::noteSubtree(ConfigEntry& entry)
{
    ConfigChangeJournal& journal = instance();
    if (journal.sharedNow(entry))
        journal.recordSubtree(entry);
}

void ConfigChangeJournal::recordSubtree(ConfigEntry& entry)
{
    record(entry);
    if (const auto children = entry.children()) {
        for (const auto& child : children->values())
            recordSubtree(*child);
    }
}

void ConfigChangeJournal::record(ConfigEntry& entry)
{
    ++m_number;
    m_records.push_back(Record { m_number, entry.self() });
    while (m_records.size() > maxRecords) {
        // The dropped number becomes the floor, since a reader at that number has already seen the
        // dropped change. With records 3 to 4099, which are 4097, record 3 goes and the floor is
        // 3: a reader at 3 still finds 4 and later, a reader at 2 gets the whole tree.
        m_floor = m_records.front().number;
        m_records.pop_front();
    }
    m_beacon.publish(m_number);
    if (m_changeHook)
        m_changeHook();
}

QString ConfigChangeJournal::beaconPath(QString* error)
{
    if (!m_beacon.isOpen()) {
        if (!m_beacon.create(error))
            return {};
        m_beacon.publish(m_number);
    }
    return m_beacon.path();
}

std::vector<std::weak_ptr<ConfigEntry>> ConfigChangeJournal::sharedEntries() const
{
    std::vector<std::weak_ptr<ConfigEntry>> entries;
    const auto root = m_root.lock();
    if (!root)
        return entries;
    // Every entry reached through the child lists, level by level.
    std::vector<std::shared_ptr<ConfigEntry>> pending { root };
    for (size_t i = 0; i < pending.size(); ++i) {
        // A copy of the pointer and not a reference, because the push_back below may move the
        // elements of the vector.
        const auto entry = pending[i];
        entries.push_back(entry);
        if (const auto children = entry->children()) {
            for (qsizetype c = 1; c <= children->count(); ++c)
                pending.push_back(children->at(c));
        }
    }
    return entries;
}

QVariantList ConfigChangeJournal::changesSince(quint64 since)
{
    ConfigStatePage states;
    const auto root = m_root.lock();
    const bool whole = needsWholeTree(since);
    if (root && whole) {
        for (const auto& entry : sharedEntries())
            states.append(stateOf(*entry.lock()));
    } else if (root) {
        QSet<const ConfigEntry*> seen;
        // The records lie in rising order, so this finds the first one past the reader's number:
        // with records 4 to 7 and since 5, sending starts at 6. An entry changed in both 6 and 7
        // is sent once.
        auto it = std::upper_bound(m_records.cbegin(), m_records.cend(), since,
            [](quint64 number, const Record& record) { return number < record.number; });
        for (; it != m_records.cend(); ++it) {
            const auto entry = it->entry.lock();
            if (!entry || seen.contains(entry.get()))
                continue;
            seen.insert(entry.get());
            states.append(stateOf(*entry));
        }
    }
    return { idVariant(m_number), whole, states.toValue() };
}

ConfigEntryState ConfigChangeJournal::stateOf(ConfigEntry& entry)
{
    const auto parent = entry.parentEntry();
    const auto& children = entry.children();
    ConfigEntryState state { idOf(entry.self()), entry.Name(), entry.ContentType(), entry.dbContent(), entry.Index(),
        parent ? idOf(parent) : 0, entry.isEcho(), bool(children), {}, {}, entry.isReadOnly() };
    if (children) {
        state.childIds.reserve(children->count());
        state.keys.reserve(children->count());
        for (qsizetype i = 1; i <= children->count(); ++i) {
            state.childIds.append(idOf(children->at(i)));
            state.keys.append(children->keyAt(i));
        }
    }
    return state;
}

quint64 ConfigChangeJournal::idOf(const std::shared_ptr<ConfigEntry>& entry)
{
    if (!entry)
        return 0;
    // The id lives in the entry: naming every entry of a large tree costs no lookup.
    if (const quint64 known = entry->journalId())
        return known;
    const quint64 id = m_nextId++;
    entry->setJournalId(id);
    m_entriesById.insert(id, entry);
    pruneIds();
    return id;
}

std::shared_ptr<ConfigEntry> ConfigChangeJournal::entryById(quint64 id) const
{
    return m_entriesById.value(id).lock();
}

void ConfigChangeJournal::pruneIds()
{
    // Every so often, forget the ids of entries that have ended.
    const qsizetype size = m_entriesById.size();
    // Lets the sweep run only at sizes that are powers of two from 1024 on: 1024 & 1023 is 0, but
    // 1536 & 1535 is 1024. Most insertions therefore cost no walk through the table.
    if (size < 1024 || (size & (size - 1)) != 0)
        return;
    for (auto it = m_entriesById.begin(); it != m_entriesById.end();) {
        if (it->expired())
            it = m_entriesById.erase(it);
        else
            ++it;
    }
}

} // namespace qv
