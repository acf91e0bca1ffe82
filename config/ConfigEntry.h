#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"
#include "config/ConfigChildList.h"
#include "interfaces/ErrorTrap.h"

#include <QDomElement>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace qv {

class ConfigEntryList;
class ConfigEntryXml;

// One node of the configuration tree: a named entry that holds one typed value or, as a
// "Collection", an ordered list of child entries keyed by name (letter case ignored). Programs
// name entries by dotted references below the entry they ask. Change events are raised by the
// top of the tree on behalf of the entry concerned, so listeners connect to the root only.
//
// The child list owns the children; a child's link to its parent does not own it. Delete tears a
// subtree down; the whole tree goes when its top's last holder lets go.
//
// No member raises a failure to its caller: failures are logged to the error log (component
// "Config", module "ConfigEntry", the member as routine) and the member returns what it had.
class ConfigEntry : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "GetContent")
    // Each event names its entry, and with it the number by which the clients' mirrors know the
    // entry (0 for an entry outside the shared tree), so that a listener finds it without a call.
    Q_CLASSINFO("Event AfterNewConfigEntryAdd", "pobjConfigEntry dblEntryId")
    Q_CLASSINFO("Event BeforeConfigEntryDelete", "pobjConfigEntry dblEntryId")
    Q_CLASSINFO("Event ModifyConfigEntryContent", "pobjConfigEntry dblEntryId")
    Q_CLASSINFO("Event ConfigEntryNameChange", "pobjConfigEntry dblEntryId")
    // The change events only inform: a stopped listener must not hold up the programs that change.
    Q_CLASSINFO("InformationalEvents",
        "AfterNewConfigEntryAdd BeforeConfigEntryDelete ModifyConfigEntryContent ConfigEntryNameChange")
public:
    static inline const QString collectionType = QStringLiteral("Collection");
    static inline const QString emptyType = QStringLiteral("Empty");
    static inline const QString stringType = QStringLiteral("String");
    // Namespace of every element the writer creates.
    static inline const QString xmlNamespace = QStringLiteral("urn:qv:config");
    // No entry lies deeper than this, the top of its tree being level 1: the reader refuses a
    // file nested deeper (ConfigXmlNodes), so nothing is made, attached or loaded below it.
    static constexpr int maxDepth = 256;
    // Every member logs its failures here, under its own name as the routine.
    static inline const ErrorTrap trap { QStringLiteral("Config"), QStringLiteral("ConfigEntry") };

    ConfigEntry();
    // An entry made at a given time (a load makes all its entries at one time).
    explicit ConfigEntry(AutomationDate created);
    ~ConfigEntry() override;

    static std::shared_ptr<ConfigEntry> make() { return std::make_shared<ConfigEntry>(); }
    static std::shared_ptr<ConfigEntry> make(AutomationDate created) { return std::make_shared<ConfigEntry>(created); }
    std::shared_ptr<ConfigEntry> self() { return std::static_pointer_cast<ConfigEntry>(shared_from_this()); }

    // The automation interface, in its slot order.
    Q_INVOKABLE QString Reference() const;
    Q_INVOKABLE QString SubReference() const;
    Q_INVOKABLE void put_Parent(const qv::ObjectHandle& parent);
    Q_INVOKABLE QVariant dbContent() const;
    Q_INVOKABLE qv::ObjectHandle dbList();
    Q_INVOKABLE qv::ObjectHandle Parent() const;
    Q_INVOKABLE void put_Index(qint16 index);
    Q_INVOKABLE qint16 Index() const;
    Q_INVOKABLE QString Name() const;
    Q_INVOKABLE QVariant Entry(const QString& pstrReference, bool pblnCreate,
        const QString& pstrContentType = QString(), const QVariant& pvarDefault = QVariant());
    Q_INVOKABLE qv::ObjectHandle Copy();
    Q_INVOKABLE void NotifyAbsence();
    Q_INVOKABLE void NotifyPresence();
    Q_INVOKABLE qv::ObjectHandle NewEntry(bool pblnAutoName, qint16 pintIndex = 0);
    Q_INVOKABLE QString ChangeName(
        const QString& pstrOldName, const QString& pstrNewName, bool pblnAutoName, qint16 pintIndex = 0);
    Q_INVOKABLE bool SetName(const QString& pstrNewName, bool pblnAutoName);
    Q_INVOKABLE void put_ContentType(const QString& type);
    Q_INVOKABLE QString ContentType() const;
    Q_INVOKABLE qv::ObjectHandle ConfigEntries();
    Q_INVOKABLE bool LoadFromFile(const QString& pstrFileName);
    // The XML node is a QDomElement in a QVariant: it can be passed only inside the server.
    Q_INVOKABLE bool Load(const QVariant& pobjXMLNode);
    Q_INVOKABLE QString XML();
    Q_INVOKABLE void put_XML(const QString& text);
    Q_INVOKABLE bool SaveToFile(const QString& pstrFileName = QString());
    Q_INVOKABLE void GenerateEvent(const QString& pstrEvent, const qv::ObjectHandle& pobjConfigEntry);
    Q_INVOKABLE void Delete();
    Q_INVOKABLE bool Save(const QVariant& pobjXMLNode);
    Q_INVOKABLE bool SetContent(const QVariant& pvarContent, const QString& pstrReference = QString(),
        const QVariant& pstrBefore = QVariant(), const QVariant& pstrAfter = QVariant());
    Q_INVOKABLE void Remove(const QString& pstrReference = QString());
    Q_INVOKABLE QVariant GetContent(const QString& pstrReference = QString());
    // LoadFromFile all or nothing, for a recovery from a backup: the entry takes the whole file
    // in one step, or stays as it was when any element of it fails to load. The optional lists
    // give references below the entry and the content each takes (SetContent) in the loaded file
    // before it goes live; a content not taken (SetContent's False) refuses the file too.
    Q_INVOKABLE bool LoadWholeFromFile(const QString& pstrFileName, const QVariant& pvarReferences = QVariant(),
        const QVariant& pvarContents = QVariant());

    // C++ access for the server, the XML layer and tests.
    std::shared_ptr<ConfigEntry> parentEntry() const { return m_parent.lock(); }
    std::shared_ptr<ConfigEntry> findEntry(const QString& reference, bool create = false);
    std::shared_ptr<ConfigEntry> child(const QString& key) const;
    const std::shared_ptr<ConfigChildList>& children() const { return m_children; }
    bool isReadOnly() const { return m_readOnly; }
    // The entry's level in its tree (the top is 1), and the levels of its subtree (itself 1).
    int depth() const;
    int height() const;
    bool isEcho() const { return m_echo; }
    bool isRemoved() const { return m_removed; }
    // Throws AutomationError 5 for an entry torn down by Delete (Remove, a load that replaced it):
    // a change to it would be lost.
    void requireInTree() const;
    AutomationDate created() const { return m_created; }
    AutomationDate lastModified() const { return m_lastModified; }

    // Elements that the last load from a file or text dropped (failed values, duplicate names,
    // nodes that are no elements), counted through the whole subtree.
    int lastLoadDropped() const { return m_lastLoadDropped; }

    // The server's own root notes the stop of "Config" when it ends; no other entry does.
    void setServerRoot(bool serverRoot) { m_serverRoot = serverRoot; }
    bool isServerRoot() const { return m_serverRoot; }

    // The number by which the change journal names the entry to the clients' mirrors; 0 until it
    // is first named.
    quint64 journalId() const { return m_journalId; }
    void setJournalId(quint64 id) { m_journalId = id; }

    // Where SaveToFile without a name writes: the server's configuration file.
    static void setDefaultFilePath(const QString& path);
    static QString defaultFilePath();

private:
    // The XML layer reads and writes the entry's fields directly.
    friend class ConfigEntryXml;

    // Why Entry cannot create what the reference names below this entry (an empty name, too
    // deep); empty when it can. Throws for a name no file could hold.
    QString creationRefusal(const QString& reference) const;
    static QString tooDeep();
    QVariant entryWalk(
        const QString& reference, bool create, const QString& type, const QVariant& defaultValue, QString& message);
    bool storeValue(const QVariant& value, const QVariant& before, const QVariant& after);
    bool attach(const std::shared_ptr<ConfigEntry>& entry, const QVariant& before, const QVariant& after);
    void changeType(const QString& type);
    QString contentText() const;
    void reIndex();
    void touch();
    bool isCollectionOrEmpty() const { return m_contentType == collectionType || m_contentType == emptyType; }
    std::shared_ptr<ConfigChildList> ensureChildren();
    std::shared_ptr<ConfigEntry> top();
    void raiseEvent(const QString& event, const std::shared_ptr<ConfigEntry>& entry);

    QString m_name;
    QString m_contentType = emptyType;
    QVariant m_content;
    std::shared_ptr<ConfigChildList> m_children;
    std::shared_ptr<ConfigEntryList> m_listObject;
    std::weak_ptr<ConfigEntry> m_parent;
    qint16 m_index = 0;
    bool m_readOnly = false;
    bool m_echo = false;
    bool m_serverRoot = false;
    // Torn down by Delete: a holder's change would reach no tree, so none is taken.
    bool m_removed = false;
    int m_lastLoadDropped = 0;
    quint64 m_journalId = 0;
    AutomationDate m_created;
    AutomationDate m_lastModified;
    // Reset first when the entry ends, so that its count goes before its children's and the stop note.
    std::optional<ClassRegistration> m_registration;
};

} // namespace qv

Q_DECLARE_METATYPE(QDomElement)
