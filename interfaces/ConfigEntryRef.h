#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QList>
#include <memory>
#include <QString>
#include <QVariant>

namespace qv {

struct ConfigMirrorNode;

// A typed reference to an entry of the configuration tree, local or in the configuration server.
// Members keep the tree's own names. The tree never raises its own failures (it logs them and
// returns False, Nothing or Empty); a call that fails on the bus throws AutomationError.
//
// Reads of an entry of the configuration server (content, type, name, index, references, parent,
// children, lookups by reference) are served by this process's mirror of the shared tree
// (ConfigMirror), exactly current, without a call; writes and the rest go to the server. Entries
// in this process are called directly. A change asked while the configuration server does not
// answer is kept and sent once it does, or fails for its asker (KeptConfigChanges).
class ConfigEntryRef
{
public:
    ConfigEntryRef() = default;
    explicit ConfigEntryRef(ObjectHandle handle)
        : m_handle(std::move(handle))
    {
    }
    // An entry found in the mirror; its handle is fetched when a call needs it.
    explicit ConfigEntryRef(std::shared_ptr<ConfigMirrorNode> node);
    // A value that holds an entry (or Nothing).
    static ConfigEntryRef fromVariant(const QVariant& value);
    // The entry a change event of the store names: its arguments carry the entry and the number
    // by which the mirror knows it, so that the listener's reads need no call to find it.
    static ConfigEntryRef fromEvent(const QVariantList& args);
    // A new detached entry, made in the configuration server.
    static ConfigEntryRef create();

    bool isNull() const { return m_handle.isNull() && !m_node; }
    explicit operator bool() const { return !isNull(); }
    // The entry's handle (for a mirrored entry, one call the first time it is needed).
    const ObjectHandle& handle() const;
    QVariant toVariant() const { return QVariant::fromValue(handle()); }
    bool isSameEntry(const ConfigEntryRef& other) const;

    QString Reference() const;
    QString SubReference() const;
    QString Name() const;
    qint16 Index() const;
    ConfigEntryRef Parent() const;
    QString ContentType() const;
    // ContentType let: changes the type, converting the content.
    void SetContentType(const QString& type) const;

    // The entry at a dotted reference below this one; with create, missing levels are made and
    // the last one takes the type and default. Null when there is none.
    ConfigEntryRef Entry(const QString& reference, bool create = false, const QString& contentType = QString(),
        const QVariant& defaultValue = QVariant()) const;
    QVariant GetContent(const QString& reference = QString()) const;
    bool SetContent(const QVariant& value, const QString& reference = QString(), const QVariant& before = QVariant(),
        const QVariant& after = QVariant()) const;
    // SetContent with an entry: attaches a detached entry under this one (or under a reference).
    bool Attach(const ConfigEntryRef& child, const QString& reference = QString()) const;
    // The same for a program's start-up: the store tells every listener of each entry attached
    // and waits for each answer, so the call takes as long as the subtree and the listeners need
    // and has no bound.
    bool AttachForWork(const ConfigEntryRef& child, const QString& reference = QString()) const;

    // The children in their order, fetched in one call; empty when the entry never had any.
    QList<ConfigEntryRef> ConfigEntries() const;
    ConfigEntryRef NewEntry(bool autoName, qint16 index = 0) const;
    bool SetName(const QString& name, bool autoName) const;
    ConfigEntryRef Copy() const;
    void Remove(const QString& reference = QString()) const;
    void Delete() const;

    bool LoadFromFile(const QString& fileName) const;
    bool SaveToFile(const QString& fileName = QString()) const;
    // The same for a run: the load or save of a whole configuration takes as long as the data
    // needs, so the call has no bound.
    bool LoadFromFileForWork(const QString& fileName) const;
    bool SaveToFileForWork(const QString& fileName = QString()) const;
    // A load for a run that is all or nothing: the entry takes the whole file, or stays as it was
    // when any element of it fails to load. Each reference below the entry takes its content in
    // the loaded file before it goes live; one not taken refuses the file. No bound either.
    bool LoadWholeFromFileForWork(
        const QString& fileName, const QStringList& references = {}, const QVariantList& contents = {}) const;
    QString XML() const;
    void SetXML(const QString& text) const;

private:
    // The mirror's node for this entry when the mirror serves its reads now (refreshed), else null.
    const ConfigMirrorNode* mirrored() const;
    // The mirror's node of the entry at a reference below this one (this one for none); null
    // when the mirror does not hold it.
    std::shared_ptr<ConfigMirrorNode> mirroredEntry(const QString& reference) const;
    // Before a change that is not kept: the changes kept while the store did not answer go first
    // (KeptConfigChanges); CallFailed when they cannot.
    void changeInOrder() const;
    static ConfigEntryRef fromNode(const std::shared_ptr<ConfigMirrorNode>& node);

    mutable ObjectHandle m_handle;
    // Shared with every reference to the same entry; set once the mirror has met the entry.
    mutable std::shared_ptr<ConfigMirrorNode> m_node;
};

} // namespace qv
