#pragma once

#include "interfaces/ConfigChangeBeacon.h"
#include "interfaces/ConfigStatePage.h"

#include <QHash>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

class ConfigEntry;

// The server's record of changes to the shared tree, for the clients' mirrors.
//
// Every change to an entry of the shared tree (content, type, name, position number, parent link,
// child list, a load) is noted right after it is made and before the call that made it returns:
// the change number goes up and is published at once in the shared beacon file, and the entry is
// remembered under that number. A client whose number differs asks for the changes since its
// number (changesSince) in one call and gets the current state of each entry changed since then;
// when its number is older than the oldest one kept, it gets the whole tree.
//
// Changes to trees of their own (a new entry, a copy, a file loaded into a fresh entry) are not
// noted: a tree's entries are noted all at once when it is attached to the shared tree.
class ConfigChangeJournal
{
public:
    static ConfigChangeJournal& instance();

    // The shared tree to follow; null stops the journal. A new root is a change of everything.
    void setRoot(const std::shared_ptr<ConfigEntry>& root);

    // Hooks of ConfigEntry. wasShared: the entry belonged to the shared tree before the change
    // (a change that takes it out, Delete or a new Parent link).
    static void noteChange(ConfigEntry& entry, bool wasShared = false);
    static void noteSubtree(ConfigEntry& entry);
    static bool isShared(const ConfigEntry& entry);

    quint64 number() const { return m_number; }
    // Called after each change of the shared tree is noted (the server's prompt save); an empty
    // function for none.
    void setChangeHook(std::function<void()> hook) { m_changeHook = std::move(hook); }
    // The beacon file's path; the file is made on the first request.
    QString beaconPath(QString* error = nullptr);

    // { number (Double), whole tree (Boolean), entries (Array) }, each entry an array of
    // { id, name, content type, content, index, parent id, echo, has a child list,
    //   child ids, child keys }. Ids are Doubles; 0 is no entry.
    QVariantList changesSince(quint64 since);
    // Whether a reader at this number gets the whole tree.
    bool needsWholeTree(quint64 since) const { return since < m_floor || since > m_number; }
    // Every entry of the shared tree, parents first, as the whole tree is sent.
    std::vector<std::weak_ptr<ConfigEntry>> sharedEntries() const;
    // The state of one entry, as changesSince gives it.
    ConfigEntryState stateOf(ConfigEntry& entry);

    quint64 idOf(const std::shared_ptr<ConfigEntry>& entry);
    std::shared_ptr<ConfigEntry> entryById(quint64 id) const;

    // Records kept; an older number gets the whole tree.
    static constexpr size_t maxRecords = 4096;

private:
    ConfigChangeJournal() = default;
    void record(ConfigEntry& entry);
    void recordSubtree(ConfigEntry& entry);
    bool sharedNow(const ConfigEntry& entry) const;
    void pruneIds();

    struct Record
    {
        quint64 number;
        std::weak_ptr<ConfigEntry> entry;
    };
    std::weak_ptr<ConfigEntry> m_root;
    const ConfigEntry* m_rootAddress = nullptr;
    std::deque<Record> m_records;
    quint64 m_number = 1;
    quint64 m_floor = 1; // numbers below this one get the whole tree
    ConfigChangeBeacon m_beacon;
    QHash<quint64, std::weak_ptr<ConfigEntry>> m_entriesById;
    quint64 m_nextId = 1;
    std::function<void()> m_changeHook;
};

} // namespace qv
