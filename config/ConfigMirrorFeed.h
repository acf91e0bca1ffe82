#pragma once

#include "platform/automation/AutomationObject.h"

namespace qv {

// What a client's mirror of the shared tree asks the server (interfaces/ConfigMirror): where the
// change number is published, the changes since a number, and the ids by which the mirror names
// entries. Holding a feed keeps no connection to the tree: a client holds its ConfigConnector too.
class ConfigMirrorFeed : public AutomationObject
{
    Q_OBJECT
public:
    ConfigMirrorFeed() = default;

    // The path of the file that holds the change number; empty when it cannot be made.
    Q_INVOKABLE QString Published();
    // See ConfigChangeJournal::changesSince; a number of 0 asks for the whole tree.
    Q_INVOKABLE QVariantList Changes(const QVariant& since);
    // The id of an entry of this server (0 for anything else), and the entry of an id (Nothing
    // when it has ended).
    Q_INVOKABLE double IdOf(const qv::ObjectHandle& entry);
    Q_INVOKABLE qv::ObjectHandle EntryById(const QVariant& id);
};

} // namespace qv
