#pragma once

#include "interfaces/ConfigChangeBeacon.h"
#include "interfaces/ConfigMirrorNode.h"
#include "interfaces/ConfigStatePage.h"

#include <QVariantList>
#include <memory>
#include <optional>

namespace qv {

// This process's mirror of the shared configuration tree, so that reads through ConfigEntryRef
// (content, type, name, references, parent, children, lookups by reference) are served here
// without a call; every write still goes to the server.
//
// Freshness: the server bumps a change number for every change of the shared tree, whatever its
// kind (events or none: a type change, a text converted on store, Delete, renumbering, Index and
// Parent lets, loading from a file), before the changing call returns, and publishes it in a
// shared file that this process maps read-only (ConfigChangeBeacon). Each read first compares the
// published number with the mirror's; on a difference it fetches, in one call, the current state
// of every entry changed since its number (or, when its number is too old, the whole tree: in
// pages of bounded size, so that no call grows with the tree, then the changes made while they
// were read) and then reads. So once a changing call has returned, from any process, the next
// read anywhere sees its effect, and no server or client ever waits for this process to serve its
// event loop.
//
// Failure: when the server has ended (the beacon's lock owner is gone or the file was closed), or
// a fetch fails, the mirror serves nothing and the caller makes the remote call that it would have
// made without a mirror, which fails the same way; a stale value is never returned. A content
// change kept while the server does not answer (KeptConfigChanges) reads as made.
//
// Reads with a side effect in the server (a walk ending below an Echo entry, Entry that would
// create, GetContent of a "Collection" without list, which logs) and reads of entries outside the
// shared tree go to the server as before. The mirror belongs to the thread that attached.
class ConfigMirror : public std::enable_shared_from_this<ConfigMirror>
{
public:
    using NodePtr = std::shared_ptr<ConfigMirrorNode>;

    // The mirror of the attached configuration server; null when there is none (no attachment,
    // or a tree in this process). A caller that makes calls keeps the pointer it got: a detach meanwhile
    // (the process winding down from inside the call) then ends the mirror after the caller is done.
    static std::shared_ptr<ConfigMirror> current();
    // Starts mirroring the server that serves root; does nothing for a root in this process.
    static void attach(const ObjectHandle& root);
    static void detach();

    ~ConfigMirror();

    // Brings the mirror up to date; false when it cannot serve now (the caller goes remote).
    bool refresh();

    // The node of a remote entry (one call the first time an entry is met by handle); null when
    // the handle is no entry of the server.
    NodePtr nodeFor(const ObjectHandle& handle);
    // The node of an entry named by its number, as the store's events name it (no call).
    NodePtr nodeOfEvent(const ObjectHandle& handle, quint64 id);
    // The server's entry for a node (one call the first time).
    ObjectHandle handleFor(ConfigMirrorNode& node);

    // Reads on a node that is in the mirror, right after refresh(). No value means that the read
    // must be made in the server.
    // Entry: a null node when there is no entry.
    std::optional<NodePtr> entry(const ConfigMirrorNode& from, const QString& reference, bool create) const;
    std::optional<QVariant> getContent(const ConfigMirrorNode& from, const QString& reference) const;
    std::optional<QString> reference(const ConfigMirrorNode& node) const;
    std::optional<QString> subReference(const ConfigMirrorNode& node) const;
    std::optional<NodePtr> parent(const ConfigMirrorNode& node) const;

    quint64 number() const { return m_number; }
    qsizetype size() const { return m_nodes.size(); }

private:
    explicit ConfigMirror(ObjectHandle feed);
    bool openBeacon();
    // The states of the entries changed since a number, or of the whole tree, and the number they
    // bring the mirror to.
    struct Answer
    {
        quint64 number = 0;
        bool whole = false;
        // Page by page, as they came: a large tree is never copied into one list.
        QList<QList<ConfigEntryState>> pages;
    };
    bool fetch();
    std::optional<Answer> changesSince(quint64 since);
    bool apply(const QList<QList<ConfigEntryState>>& pages, bool whole);
    // The node of a state with the state's fields; lostChildren set when a mirrored list lost an entry.
    NodePtr takeState(const ConfigEntryState& state, bool whole, bool& lostChildren);
    NodePtr nodeOfId(quint64 id);
    void adopt(const NodePtr& node);
    void collectUnreached();

    ObjectHandle m_feed;
    ConfigChangeBeacon m_beacon;
    bool m_beaconFailed = false;
    bool m_fetching = false;
    quint64 m_number = 0;
    NodePtr m_root;
    QHash<quint64, NodePtr> m_nodes; // the mirrored tree
    QHash<quint64, std::weak_ptr<ConfigMirrorNode>> m_known; // every node still referenced
};

} // namespace qv
