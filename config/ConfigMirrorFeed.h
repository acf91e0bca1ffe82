#pragma once

#include "platform/automation/AutomationObject.h"

#include <memory>
#include <vector>

namespace qv {

class ConfigEntry;

// What a client's mirror of the shared tree asks the server (interfaces/ConfigMirror): where the
// change number is published, the changes since a number, and the ids by which the mirror names
// entries. Holding a feed keeps no connection to the tree: a client holds its ConfigConnector too.
//
// The whole tree comes in pages, so that no answer grows with the tree: Changes gives the first
// page and whether more follow, NextPage each further one. A page holds the state of each entry
// as it is when the page is made; the entries are those of the tree when Changes was asked, so
// the reader then asks for the changes since Changes's number to have the tree of now.
class ConfigMirrorFeed : public AutomationObject
{
    Q_OBJECT
public:
    ConfigMirrorFeed() = default;

    // The path of the file that holds the change number; empty when it cannot be made.
    Q_INVOKABLE QString Published();
    // { number, whole tree, entries (a ConfigStatePage), more pages }
    // (ConfigChangeJournal::changesSince); a number of 0 asks for the whole tree. More pages come
    // only with the whole tree.
    Q_INVOKABLE QVariantList Changes(const QVariant& since);
    // The next page (a ConfigStatePage) of the whole tree that Changes began; a page of no entry
    // once every entry was sent.
    Q_INVOKABLE QVariantList NextPage();
    // The id of an entry of this server (0 for anything else), and the entry of an id (Nothing
    // when it has ended).
    Q_INVOKABLE double IdOf(const qv::ObjectHandle& entry);
    Q_INVOKABLE qv::ObjectHandle EntryById(const QVariant& id);

    // The length of a page's text, and the most values sent beside it (contents of kinds the text
    // does not keep), beyond which no entry is added; a page holds at least one entry. A page of
    // that length holds about ten thousand entries: few calls for a large tree, each short.
    static constexpr qsizetype pageCharacters = qsizetype(1) << 19;
    static constexpr qsizetype pageValues = 16384;

private:
    std::vector<std::weak_ptr<ConfigEntry>> m_pending; // the whole tree's entries not yet sent
    size_t m_next = 0;
};

} // namespace qv
