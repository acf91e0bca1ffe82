/*
 * Keeps a configuration as a tree of named entries, where an entry holds a typed value or a list
 * of children. References such as A.B are walked one level per call. New entries come in through
 * NewEntry and ChangeName, existing trees through attach, and Remove announces, tears down and
 * then unlists an entry. Parent links are weak, are set when an entry joins a list and are cut by
 * Delete. A change of name or content is made first, then noted in the journal, and then raised as
 * an event at the top of the tree.
 */
#include "config/ConfigEntry.h"

#include "config/ConfigChangeJournal.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"
#include "config/ConfigEntryList.h"
#include "config/ConfigEntryXml.h"
#include "config/ConfigLog.h"
#include "config/ConfigText.h"
#include "config/ConfigXmlNodes.h"
#include "interfaces/SavableText.h"
#include "platform/runtime/DatePattern.h"
#include "platform/automation/VariantKind.h"

#include <QScopeGuard>
#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcConfig, "qv.config")

namespace qv {

static_assert(ConfigEntry::maxDepth == ConfigXmlNodes::maxDepth, "the store makes no entry that its reader refuses");

namespace {

    const QString s_afterAdd = QStringLiteral("AfterNewConfigEntryAdd");
    const QString s_beforeDelete = QStringLiteral("BeforeConfigEntryDelete");
    const QString s_modify = QStringLiteral("ModifyConfigEntryContent");
    const QString s_nameChange = QStringLiteral("ConfigEntryNameChange");
    constexpr int s_maxAutoName = 100000;
    // A message names at most this much of a reference it refuses.
    constexpr qsizetype s_longestPathShown = 200;

    // One path for all entries of the process; SaveToFile falls back on it when it is given no
    // name.
    QString s_defaultFilePath;

    // Builds a failed conversion result only to take the error number and text from it, so that a
    // refusal here reads like one from the conversion itself.
    [[noreturn]] void failConversion(const ConversionFailure failure)
    {
        Converted<int> why = Converted<int>::fail(failure);
        throw AutomationError(why.errorNumber(), why.errorText());
    }

    // Has to run before a value is assigned to m_content: it throws for a value that cannot be
    // written, and the entry then still has its old content.
    void requireWritable(const QVariant& value)
    {
        if (VariantConversion::kindOf(value) == VariantKind::String)
            SavableText::require(value.toString());
        if (const ConversionFailure failure = ConfigText::unwritable(value); failure != ConversionFailure::None)
            failConversion(failure);
    }

    std::shared_ptr<ConfigEntry> entryOf(const ObjectHandle& handle)
    {
        return handle.localAs<ConfigEntry>();
    }

    QVariant objectVariant(const std::shared_ptr<ConfigEntry>& entry)
    {
        return toVariant(entry ? entry->handle() : ObjectHandle());
    }

} // namespace

ConfigEntry::ConfigEntry()
    : ConfigEntry(AutomationDateTime::now())
{
}

// Both dates come from the one argument, so a new entry starts with equal dates of creation and
// last change.
ConfigEntry::ConfigEntry(AutomationDate created)
    : m_created(created)
    , m_lastModified(created)
{
    m_registration.emplace(QStringLiteral("ConfigEntry"), trap.component());
}

ConfigEntry::~ConfigEntry()
{
    m_registration.reset();
    m_listObject.reset();
    m_children.reset();
    if (m_serverRoot)
        ErrorLogClient::noteStop(trap.component());
}

void ConfigEntry::setDefaultFilePath(const QString& path)
{
    s_defaultFilePath = path;
}

QString ConfigEntry::defaultFilePath()
{
    return s_defaultFilePath;
}

// ---- tree, references and lookup

QString ConfigEntry::Reference() const
{
    // Built from the entry upwards, each ancestor's name being put in front: B, then A.B, then
    // Root.A.B.
    QString reference = m_name;
    for (auto parent = m_parent.lock(); parent; parent = parent->m_parent.lock())
        reference = parent->m_name + QLatin1Char('.') + reference;
    return reference;
}

// The reference without its leading Root: Root.A.B gives A.B, and Root.A gives A. An entry without
// a parent gives an empty text.
QString ConfigEntry::SubReference() const
{
    const auto parent = m_parent.lock();
    if (!parent)
        return {};
    if (parent->m_name == QLatin1String("Root"))
        return m_name;
    return parent->SubReference() + QLatin1Char('.') + m_name;
}

void ConfigEntry::put_Parent(const ObjectHandle& parent)
{
    trap.run("Parent", [&] {
        const auto wanted = parent.isNull() ? nullptr : entryOf(parent);
        // Tested before the comparison below, since a handle that is no ConfigEntry also yields
        // null and would pass for no parent on an entry that has none.
        if (!parent.isNull() && !wanted)
            throw AutomationError::typeMismatch();
        // The link names the entry whose list holds this one, and changes only with that list (an
        // attach, a removal): a link to any other entry would give the entry a level, a reference
        // and a tree for its events and saves other than those of the file it is written to.
        if (wanted != m_parent.lock())
            throw AutomationError(AutomationError::InvalidCall,
                QStringLiteral("Not changed: the parent of %1 is the entry that holds it among its children; it "
                               "changes only when the entry is attached or removed")
                    .arg(Reference()));
    });
}

QVariant ConfigEntry::dbContent() const
{
    return m_content;
}

ObjectHandle ConfigEntry::dbList()
{
    return ConfigEntries();
}

ObjectHandle ConfigEntry::Parent() const
{
    const auto parent = m_parent.lock();
    return parent ? parent->handle() : ObjectHandle();
}

void ConfigEntry::put_Index(qint16 index)
{
    // Leaves an unchanged number without a new date or a journal record. reIndex relies on this:
    // it goes through all the children, but only those that moved are noted.
    if (index == m_index)
        return;
    touch();
    m_index = index;
    ConfigChangeJournal::noteChange(*this);
}

qint16 ConfigEntry::Index() const
{
    return m_index;
}

QString ConfigEntry::Name() const
{
    return m_name;
}

std::shared_ptr<ConfigEntry> ConfigEntry::child(const QString& key) const
{
    return m_children ? m_children->find(key) : nullptr;
}

QVariant ConfigEntry::Entry(
    const QString& pstrReference, bool pblnCreate, const QString& pstrContentType, const QVariant& pvarDefault)
{
    // The walk reports a name it could not create through this text and not by throwing; it is
    // logged once, after the trapped part has ended.
    QString message;
    const QVariant result = trap.value("Entry", objectVariant(nullptr), [&] {
        if (pblnCreate)
            requireInTree();
        if (pblnCreate && !pstrReference.isEmpty()) {
            message = creationRefusal(pstrReference);
            if (!message.isEmpty())
                return objectVariant(nullptr);
        }
        return entryWalk(pstrReference, pblnCreate, pstrContentType, pvarDefault, message);
    });
    if (!message.isEmpty())
        trap.log("Entry", message);
    return result;
}

QString ConfigEntry::creationRefusal(const QString& reference) const
{
    // The levels the reference names; a trailing full stop names none of its own.
    QStringList names = reference.split(QLatin1Char('.'));
    // A.B. is taken as A and B, as the walk takes it. The size test keeps at least one name, so a
    // lone full stop is still refused for its empty first name.
    if (names.size() > 1 && names.constLast().isEmpty())
        names.removeLast();
    const auto cannotCreate = [&](qsizetype levels, const QString& why) -> QString {
        QString path = names.mid(0, levels).join(QLatin1Char('.'));
        if (path.size() > s_longestPathShown)
            path = path.left(s_longestPathShown) + QStringLiteral("...");
        return QStringLiteral(" Can't create ") + Reference() + QLatin1Char('.') + path + why;
    };
    // Checked before anything is made, so that a walk that cannot end in an entry makes none on
    // its way. An empty name can never be a child's key; a name no file could hold is refused as
    // where a client sets one.
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A..B is refused at its second level, and the message then shows the path as far as that
        // level.
        if (names[i].isEmpty())
            return cannotCreate(i + 1, QString());
        SavableText::require(names[i]);
    }
    // No entry lies that deep: the file that holds it could not be read again.
    if (depth() + names.size() > maxDepth)
        return cannotCreate(names.size(), tooDeep());
    return {};
}

QString ConfigEntry::tooDeep()
{
    return QStringLiteral(": the configuration holds entries at most %1 levels deep").arg(maxDepth);
}

int ConfigEntry::depth() const
{
    // The parent link always names the entry whose list holds this one (put_Parent, attach): the
    // level counted along it is the level the entry is written at.
    int levels = 1;
    for (auto parent = m_parent.lock(); parent; parent = parent->m_parent.lock())
        ++levels;
    return levels;
}

int ConfigEntry::height() const
{
    // Children out of reach of a walk (of an entry whose type was changed) count too: a later
    // change of type may bring them back.
    int below = 0;
    // A leaf has height 1, and an entry with children and grandchildren has height 3. attach adds
    // this to its own depth to find the lowest level that would result.
    if (m_children) {
        for (qsizetype i = 1; i <= m_children->count(); ++i)
            below = std::max(below, m_children->at(i)->height());
    }
    return below + 1;
}

std::shared_ptr<ConfigEntry> ConfigEntry::findEntry(const QString& reference, bool create)
{
    // Goes through Entry and not straight to entryWalk, so that the checks made before a creation
    // also apply here.
    return entryOf(toHandle(Entry(reference, create)));
}

// Takes the first name off the reference and hands the rest to that child: A.B.C looks up A here,
// and A then walks B.C. The type and the default value go only to a last entry made by this walk;
// one that was there already keeps its own. An empty reference with create makes a child with an
// automatic name.
QVariant ConfigEntry::entryWalk(
    const QString& reference, bool create, const QString& type, const QVariant& defaultValue, QString& message)
{
    const auto giveTypeAndDefault = [&](const std::shared_ptr<ConfigEntry>& entry) {
        if (!type.isEmpty())
            entry->put_ContentType(type);
        if (defaultValue.isValid())
            entry->SetContent(defaultValue);
    };

    if (reference.isEmpty()) {
        if (!create)
            return objectVariant(nullptr);
        const auto entry = entryOf(NewEntry(true, 0));
        if (entry)
            giveTypeAndDefault(entry);
        return objectVariant(entry);
    }
    const qsizetype dot = reference.indexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? reference : reference.left(dot);
    const QString rest = dot < 0 ? QString() : reference.mid(dot + 1);
    // An entry that holds a value has no children in reach, so the walk ends here, and nothing is
    // created below it either.
    if (!isCollectionOrEmpty())
        return objectVariant(nullptr);

    std::shared_ptr<ConfigEntry> entry = child(name);
    if (!entry && create) {
        // The name was checked before the walk (creationRefusal), so that no listener hears of an
        // entry that never was.
        entry = entryOf(NewEntry(true, 0));
        if (!entry)
            return objectVariant(nullptr);
        if (rest.isEmpty())
            giveTypeAndDefault(entry);
        // The entry joined the list under an automatic name such as New Entry and gets the wanted
        // name only now, so listeners hear of an addition first and of a name change after it.
        // Without automatic naming this fails if a listener has taken the name meanwhile.
        if (!entry->SetName(name, false)) {
            message = QStringLiteral(" Can't create ") + Reference() + QLatin1Char('.') + name;
            // Its listeners heard of it as added: they hear of it as deleted too.
            entry->NotifyAbsence();
            entry->Delete();
            // Delete leaves the entry in this list, so it is looked up by its address and taken
            // out. If it is no longer there, the position is 0 and remove does nothing.
            if (m_children)
                m_children->remove(m_children->positionOfEntry(entry.get()));
            ConfigChangeJournal::noteChange(*this);
            return objectVariant(nullptr);
        }
    }
    if (!entry)
        return objectVariant(nullptr);
    // When this entry has the echo flag, each walk that ends at one of its children stores the
    // name as it was asked for in that child, even if the walk is only a lookup.
    if (rest.isEmpty() && m_echo)
        entry->SetContent(name);
    if (!rest.isEmpty())
        return entry->entryWalk(rest, create, type, defaultValue, message);
    return objectVariant(entry);
}

ObjectHandle ConfigEntry::ConfigEntries()
{
    if (!m_children)
        return {};
    // Repeated calls share one list object. It is made anew when the child list itself has been
    // replaced, as the old object would still show the former list.
    if (!m_listObject || m_listObject->list() != m_children)
        m_listObject = std::make_shared<ConfigEntryList>(m_children);
    return m_listObject->handle();
}

std::shared_ptr<ConfigChildList> ConfigEntry::ensureChildren()
{
    if (!m_children)
        m_children = std::make_shared<ConfigChildList>();
    return m_children;
}

// ---- structure changes and events

ObjectHandle ConfigEntry::Copy()
{
    std::shared_ptr<ConfigEntry> copy;
    trap.run("Copy", [&] {
        copy = make();
        copy->SetName(m_name, true);
        // The content type needs no copying of its own: the copy is still empty, and storeValue
        // sets its type from the kind of the value.
        if (!isCollectionOrEmpty())
            copy->SetContent(GetContent());
        if (m_children) {
            // A copied child passes as an object through SetContent to attach, which sets its
            // parent link and its number. Copy calls itself for each child, so the whole subtree
            // is made anew.
            for (const auto& entry : m_children->values())
                copy->SetContent(toVariant(entry->Copy()));
        }
    });
    return copy ? copy->handle() : ObjectHandle();
}

// Children are announced before the entry that holds them, so a listener hears of the deepest ones
// first. It has to run before Delete, because the events climb the parent links that Delete cuts.
void ConfigEntry::NotifyAbsence()
{
    trap.run("NotifyAbsence", [&] {
        if (m_contentType == collectionType && m_children) {
            for (const auto& entry : m_children->values())
                entry->NotifyAbsence();
        }
        raiseEvent(s_beforeDelete, self());
    });
}

// The reverse order of NotifyAbsence: an entry is announced before its children, so that a
// listener knows the holder first. It needs the parent link in place, or the events would not
// reach the listeners of the tree that was joined.
void ConfigEntry::NotifyPresence()
{
    trap.run("NotifyPresence", [&] {
        raiseEvent(s_afterAdd, self());
        if (m_contentType == collectionType && m_children) {
            for (const auto& entry : m_children->values())
                entry->NotifyPresence();
        }
    });
}

ObjectHandle ConfigEntry::NewEntry(bool pblnAutoName, qint16 pintIndex)
{
    return trap.value("NewEntry", ObjectHandle(), [&]() -> ObjectHandle {
        requireInTree();
        if (isCollectionOrEmpty()) {
            const QString name = ChangeName(
                QString(), QStringLiteral("New Entry"), pblnAutoName, pintIndex >= 1 ? pintIndex : qint16(0));
            if (name.isEmpty())
                return {};
            const auto entry = child(name);
            // Comes after ChangeName, so a refused creation leaves an empty entry with its empty
            // type. An entry that is already a collection is not changed by it.
            changeType(collectionType);
            raiseEvent(s_afterAdd, entry);
            return entry ? entry->handle() : ObjectHandle();
        }
        // An entry that holds a value lets its parent make the new one, right after itself: with
        // number 3, the new entry is added after position 3 and becomes the fourth.
        if (const auto parent = m_parent.lock())
            return parent->NewEntry(pblnAutoName, m_index);
        return {};
    });
}

// Serves two purposes: if the old name is a key in the child list, that key is changed, otherwise
// a new child is made. It returns the name really given, or an empty text for a refusal. A rename
// changes only the key here; SetName writes the child's own name afterwards.
QString ConfigEntry::ChangeName(
    const QString& pstrOldName, const QString& pstrNewName, bool pblnAutoName, qint16 pintIndex)
{
    return trap.value("ChangeName", QString(), [&]() -> QString {
        // An empty name can never be a child's key.
        if (pstrNewName.isEmpty())
            return {};
        SavableText::require(pstrNewName);
        requireInTree();
        // A new entry registers with the error log, which may serve other calls meanwhile: make
        // it first, so that nothing can take the name between the search and the insertion.
        const bool rename = m_children && m_children->positionOf(pstrOldName) != 0;
        const auto entry = rename ? nullptr : make();
        QString candidate = pstrNewName;
        int counter = 1;
        // With automatic naming, a taken name gets a number that starts at 2: New Entry, then New
        // Entry(2), then New Entry(3). Without it, the first clash ends the call with an empty
        // text.
        while (m_children && m_children->positionOf(candidate) != 0) {
            if (!pblnAutoName)
                return {};
            ++counter;
            if (counter > s_maxAutoName) {
                trap.log("ChangeName",
                    QStringLiteral("Auto Name ") + Reference() + QLatin1Char('.') + pstrNewName
                        + QStringLiteral(" overflow"));
                return {};
            }
            candidate = pstrNewName + QLatin1Char('(') + QString::number(counter) + QLatin1Char(')');
        }
        // Looked up afresh, since calls served while the new entry was being made may have changed
        // the list.
        const qsizetype old = m_children ? m_children->positionOf(pstrOldName) : 0;
        if (old != 0) {
            m_children->rekey(old, candidate);
            ConfigChangeJournal::noteChange(*this);
            return candidate;
        }
        if (!entry)
            throw AutomationError::invalidCall();
        // The new child would lie one level below this entry, so an entry at the deepest allowed
        // level can take none.
        if (depth() >= maxDepth)
            throw AutomationError(AutomationError::InvalidCall,
                QStringLiteral("Can't create ") + Reference() + QLatin1Char('.') + candidate + tooDeep());
        entry->m_name = candidate;
        entry->m_parent = self();
        // An insertion in the middle moves all later children, so the whole list is numbered
        // again. At the end only the new entry needs a number, and its siblings stay untouched.
        if (pintIndex >= 1) {
            if (!ensureChildren()->add(entry, candidate, QVariant(), QVariant(int(pintIndex))))
                throw AutomationError::invalidCall();
            reIndex();
        } else {
            ensureChildren()->add(entry, candidate);
            // The number is 16-bit: the entries past the largest share it.
            entry->put_Index(qint16(std::min<qsizetype>(m_children->count(), std::numeric_limits<qint16>::max())));
        }
        // Two records are needed: one gives mirrors the state of the new entry, the other the
        // changed child list of this one.
        ConfigChangeJournal::noteChange(*entry);
        ConfigChangeJournal::noteChange(*this);
        return candidate;
    });
}

bool ConfigEntry::SetName(const QString& pstrNewName, bool pblnAutoName)
{
    return trap.value("SetName", false, [&] {
        const QString oldName = m_name;
        if (pstrNewName == oldName)
            return true;
        requireInTree();
        // The parent's key changes first, because the parent can refuse the name, and the entry's
        // own name follows what the parent returns, such as Port(2) for Port. The entry's present
        // name has to be its key in that list: ChangeName would take an unknown old name as a
        // request for a new entry.
        if (const auto parent = m_parent.lock()) {
            const QString name = parent->ChangeName(oldName, pstrNewName, pblnAutoName, 0);
            if (name.isEmpty()) {
                if (pblnAutoName)
                    trap.log("SetName", QStringLiteral("Autoname - Unable to change name of ") + Reference());
                return false;
            }
            m_name = name;
        } else {
            // ChangeName makes this check for an entry that has a parent; the top of a tree has to
            // make it here.
            SavableText::require(pstrNewName);
            m_name = pstrNewName;
        }
        if (m_name != oldName) {
            touch();
            ConfigChangeJournal::noteChange(*this);
            raiseEvent(s_nameChange, self());
        }
        return true;
    });
}

void ConfigEntry::reIndex()
{
    if (!m_children)
        return;
    const qsizetype count = m_children->count();
    for (qsizetype i = 1; i <= count; ++i) {
        // The number has 16 bits and ends at 32767. Children past that keep the number they had,
        // and the overflow is logged once for the whole list.
        if (i > std::numeric_limits<qint16>::max()) {
            trap.logFailure("ReIndex", AutomationError::overflow());
            return;
        }
        m_children->at(i)->put_Index(qint16(i));
    }
}

void ConfigEntry::Remove(const QString& pstrReference)
{
    trap.run("Remove", [&] {
        if (pstrReference.isEmpty()) {
            // With an empty reference the entry removes itself, which only its parent can do, as
            // the parent owns the list. The top of a tree has no parent, so the call fails there.
            const auto parent = m_parent.lock();
            if (!parent)
                throw AutomationError::objectNotSet();
            parent->Remove(m_name);
            return;
        }
        if (m_contentType != collectionType)
            return;
        const qsizetype dot = pstrReference.indexOf(QLatin1Char('.'));
        const QString name = dot < 0 ? pstrReference : pstrReference.left(dot);
        const QString rest = dot < 0 ? QString() : pstrReference.mid(dot + 1);
        const auto entry = child(name);
        if (!entry)
            throw AutomationError::invalidCall();
        if (!rest.isEmpty()) {
            entry->Remove(rest);
            return;
        }
        // The order matters: listeners are told while the entry can still be read and is linked to
        // the top, then it is torn down, and only then does it leave the list.
        entry->NotifyAbsence();
        entry->Delete();
        // A listener may have changed the list meanwhile: take the entry out wherever it is now.
        if (m_children) {
            m_children->remove(m_children->positionOfEntry(entry.get()));
            // Without its last child the entry becomes empty again, so that it can take a value or
            // new children.
            if (m_children->isEmpty())
                changeType(emptyType);
            ConfigChangeJournal::noteChange(*this);
        }
    });
}

void ConfigEntry::Delete()
{
    // Noted once torn down: the entry stays in its parent's list until Remove takes it out.
    const bool shared = ConfigChangeJournal::isShared(*this);
    // The question whether the entry is shared has to be asked before the teardown: once the
    // parent link is cut, noteChange can no longer reach the root from here and would skip the
    // record.
    const auto noted = qScopeGuard([&] { ConfigChangeJournal::noteChange(*this, shared); });
    trap.run("Delete", [&] {
        // The local pointer keeps the list alive through the loop, even if m_children is reset
        // meanwhile, and values() gives a list that later changes do not touch.
        if (const auto children = m_children) {
            for (const auto& entry : children->values())
                entry->Delete();
        }
        m_content = QVariant();
        m_parent.reset();
        m_children.reset();
        m_listObject.reset();
        // Clients may still hold the object. From here on requireInTree makes their changes fail
        // instead of letting them vanish into an entry that belongs to no tree.
        m_removed = true;
    });
}

void ConfigEntry::requireInTree() const
{
    if (m_removed)
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("Not changed: the entry ") + m_name
                + QStringLiteral(" was removed from the configuration, so a change to it would be lost"));
}

void ConfigEntry::GenerateEvent(const QString& pstrEvent, const ObjectHandle& pobjConfigEntry)
{
    trap.run("GenerateEvent", [&] {
        // Passed up level by level until an entry without a parent is reached, so listeners need
        // to attach only to the top. There, an event name other than the four known ones is
        // dropped.
        if (const auto parent = m_parent.lock()) {
            parent->GenerateEvent(pstrEvent, pobjConfigEntry);
            return;
        }
        if (pstrEvent == s_afterAdd || pstrEvent == s_beforeDelete || pstrEvent == s_modify
            || pstrEvent == s_nameChange) {
            const auto entry = entryOf(pobjConfigEntry);
            // The second argument is the entry's journal id, by which a mirror can find its own
            // copy; for an entry outside the shared tree it is 0.
            const bool shared = entry && ConfigChangeJournal::isShared(*entry);
            QVariantList args { toVariant(pobjConfigEntry),
                double(shared ? ConfigChangeJournal::instance().idOf(entry) : 0) };
            raise(pstrEvent, args);
        }
    });
}

std::shared_ptr<ConfigEntry> ConfigEntry::top()
{
    auto entry = self();
    for (auto parent = entry->m_parent.lock(); parent; parent = parent->m_parent.lock())
        entry = parent;
    return entry;
}

// Climbs to the top at once and calls GenerateEvent there, so the count of listeners can be tested
// before anything is built for the event.
void ConfigEntry::raiseEvent(const QString& event, const std::shared_ptr<ConfigEntry>& entry)
{
    const auto source = top();
    // Most trees have no listener at all (detached trees, a load): skip making the handle then.
    if (source->sinkCount() == 0)
        return;
    source->GenerateEvent(event, entry ? entry->handle() : ObjectHandle());
}

// ---- content and content types

QString ConfigEntry::ContentType() const
{
    return m_contentType;
}

void ConfigEntry::put_ContentType(const QString& type)
{
    trap.run("ContentType", [&] {
        requireInTree();
        changeType(type);
    });
}

// Carries the content over by way of text: the old value is written out and read again as the new
// type, so a text 12 becomes the number 12. The checks of put_ContentType are left out, since
// NewEntry, attach and Remove make their own before they call it.
void ConfigEntry::changeType(const QString& type)
{
    // Only an empty entry can become a collection. For an entry that holds a value the request has
    // no effect, so the value is not lost.
    if (type == collectionType) {
        if (m_contentType == emptyType) {
            touch();
            m_contentType = collectionType;
            ensureChildren();
            ConfigChangeJournal::noteChange(*this);
        }
        return;
    }
    if (type == m_contentType)
        return;
    const QString text = contentText();
    const VariantKind kind = ConfigText::kindOfType(type);
    QString newType = type;
    QVariant value;
    switch (kind) {
    // Only the exact word True counts as true; other text, empty text included, gives false and no
    // error.
    case VariantKind::Boolean:
        value = !text.isEmpty() && text == QLatin1String("True");
        break;
    case VariantKind::String:
        value = text;
        break;
    // A type that stands for no kind of value makes the entry empty, and its content goes too,
    // because value is still unset.
    case VariantKind::Other:
        newType = emptyType;
        break;
    default: {
        // Empty text gives the zero of the type; other text is read by the regional settings.
        const Converted<QVariant> converted
            = text.isEmpty() ? VariantConversion::convert(QVariant(), kind) : VariantConversion::fromText(text, kind);
        if (!converted)
            failConversion(converted.failure);
        value = converted.value;
    }
    }
    // Whatever can throw lies before the assignments, so a failed conversion leaves type, content
    // and date as they were.
    requireWritable(value);
    m_content = value;
    touch();
    m_contentType = newType;
    ConfigChangeJournal::noteChange(*this);
}

QString ConfigEntry::contentText() const
{
    switch (ConfigText::kindOfType(m_contentType)) {
    case VariantKind::Boolean:
        // These are the words that changeType looks for, so a Boolean survives the way through
        // text. Content that is not Boolean counts as False.
        return kindOf(m_content) == VariantKind::Boolean && m_content.toBool() ? QStringLiteral("True")
                                                                               : QStringLiteral("False");
    case VariantKind::Date:
        return DatePattern::format(m_content.value<AutomationDate>(), DatePattern::configDateTime);
    case VariantKind::String:
        return m_content.toString();
    case VariantKind::Other:
        return {};
    default: {
        const Converted<QString> text = VariantConversion::toText(m_content);
        if (!text)
            failConversion(text.failure);
        return text.value;
    }
    }
}

void ConfigEntry::touch()
{
    m_lastModified = AutomationDateTime::now();
}

QVariant ConfigEntry::GetContent(const QString& pstrReference)
{
    // Reads by reference walk without creating and do not go through Entry, so a missing entry
    // gives an invalid value and an error on the way is swallowed here.
    if (!pstrReference.isEmpty()) {
        std::shared_ptr<ConfigEntry> entry;
        try {
            QString message;
            entry = entryOf(toHandle(entryWalk(pstrReference, false, QString(), QVariant(), message)));
        } catch (const std::exception&) {
            // A read of a missing entry is no failure.
        }
        return entry ? entry->GetContent() : QVariant();
    }
    if (m_contentType != collectionType)
        return m_content;
    // A collection gives the values of its direct children as a list and leaves out nested
    // collections and empty entries: with a = 1, a collection b and c = x, the result is 1 and x.
    QVariantList values;
    trap.run("GetContent", [&] {
        if (!m_children)
            throw AutomationError::objectNotSet();
        for (const auto& entry : m_children->values()) {
            if (!entry->isCollectionOrEmpty())
                values.append(entry->GetContent());
        }
    });
    return values;
}

// With a reference, the entries missing on the way are created and the value is stored in the last
// one. The anchors are handed on with it and count only when the value is itself an entry, as they
// place it among the children.
bool ConfigEntry::SetContent(
    const QVariant& pvarContent, const QString& pstrReference, const QVariant& pstrBefore, const QVariant& pstrAfter)
{
    return trap.value("SetContent", false, [&] {
        if (pstrReference.isEmpty())
            return storeValue(pvarContent, pstrBefore, pstrAfter);
        const auto target = findEntry(pstrReference, true);
        if (!target)
            throw AutomationError::objectNotSet();
        return target->SetContent(pvarContent, QString(), pstrBefore, pstrAfter);
    });
}

// Chooses by the kind of the value: an object is attached as a child, a text fills an empty or
// String entry or is fitted to the entry's type, and other values bring their own type. False with
// no error means refused, as for a read-only entry, but also stands for a text that was fitted.
bool ConfigEntry::storeValue(const QVariant& value, const QVariant& before, const QVariant& after)
{
    if (m_readOnly)
        return false;
    requireInTree();
    bool stored = false;
    const VariantKind kind = kindOf(value);
    switch (kind) {
    case VariantKind::Object: {
        const auto entry = entryOf(toHandle(value));
        if (!entry)
            return false;
        stored = attach(entry, before, after);
        break;
    }
    case VariantKind::String: {
        if (m_contentType == collectionType)
            return false;
        if (m_contentType == emptyType || m_contentType == stringType) {
            // A text that no file could hold would stop every later save of the tree.
            requireWritable(value);
            m_contentType = stringType;
            m_content = value;
            stored = true;
            break;
        }
        // Text is fitted to a typed entry by the regional settings; the result stays false.
        const VariantKind typeKind = ConfigText::kindOfType(m_contentType);
        if (typeKind == VariantKind::Other)
            return false;
        // No conversion can fail here: the exact word True gives true and every other text false.
        // As with other fitted text, the change is noted in the journal but raises no event.
        if (typeKind == VariantKind::Boolean) {
            m_content = value.toString() == QLatin1String("True");
            ConfigChangeJournal::noteChange(*this);
            return false;
        }
        const Converted<QVariant> converted = VariantConversion::fromText(value.toString(), typeKind);
        if (!converted)
            failConversion(converted.failure);
        requireWritable(converted.value);
        m_content = converted.value;
        ConfigChangeJournal::noteChange(*this);
        return false;
    }
    default:
        // Any other value sets the entry's type by its own kind.
        if (kind != VariantKind::Empty && kind != VariantKind::Boolean && kind != VariantKind::Date
            && !ConfigText::isNumberKind(kind))
            return false;
        if (m_contentType == collectionType)
            return false;
        // A value that no file could hold would stop every later save of the tree.
        requireWritable(value);
        // The type follows the value, so storing a number in a String entry turns it into an entry
        // of that number's type.
        m_contentType = ConfigText::typeOfKind(kind);
        m_content = value;
        stored = true;
        break;
    }
    // The journal comes before the event, so a listener that asks for changes already finds this
    // one. After an attach, the new entries have been announced by now, and this event tells of
    // the changed holder.
    if (stored) {
        ConfigChangeJournal::noteChange(*this);
        raiseEvent(s_modify, self());
    }
    return stored;
}

bool ConfigEntry::attach(const std::shared_ptr<ConfigEntry>& entry, const QVariant& before, const QVariant& after)
{
    if (!isCollectionOrEmpty())
        return false;
    // Everything is checked before anything changes, so a refused attach leaves both trees as
    // they were. An entry cannot hold itself or one of its own ancestors.
    for (auto ancestor = self(); ancestor; ancestor = ancestor->m_parent.lock()) {
        if (ancestor == entry)
            throw AutomationError::invalidCall();
    }
    // What Delete left of an entry holds nothing to attach.
    entry->requireInTree();
    // An entry sits in one list: one that another entry holds would be written in two places and
    // counted at the level of one of them only. The server's root heads the configuration.
    if (const auto holder = entry->m_parent.lock())
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("Can't attach %1 to %2: %3 holds it; a copy of it can be attached")
                .arg(entry->m_name, Reference(), holder->Reference()));
    if (entry->m_serverRoot)
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("Can't attach %1 to %2: it is the top of the configuration")
                .arg(entry->m_name, Reference()));
    // An entry without a list is judged by an empty one, so none is made for an attach that may
    // still be refused. An anchor finds no element there, so it leads to a refusal.
    const bool free = m_children ? m_children->canAdd(entry->m_name, before, after)
                                 : ConfigChildList().canAdd(entry->m_name, before, after);
    if (!free)
        throw AutomationError::invalidCall();
    // Counts the whole subtree and not only its top: under an entry at level 3, a tree of height 2
    // reaches level 5.
    if (depth() + entry->height() > maxDepth)
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("Can't attach ") + entry->m_name + QStringLiteral(" to ") + Reference() + tooDeep());
    // For an entry that never had children, this makes the list that the insertion below writes
    // to.
    changeType(collectionType);
    entry->m_parent = self();
    m_children->add(entry, entry->m_name, before, after);
    reIndex();
    // Noted before the events, so that a listener's read sees the attached entries.
    ConfigChangeJournal::noteSubtree(*entry);
    ConfigChangeJournal::noteChange(*this);
    // Called once the parent link is set, so the events go to the listeners of the tree that was
    // joined.
    entry->NotifyPresence();
    return true;
}

// ---- XML

bool ConfigEntry::Save(const QVariant& pobjXMLNode)
{
    return trap.value("Save", false, [&] {
        if (!pobjXMLNode.canConvert<QDomElement>() || pobjXMLNode.metaType() != QMetaType::fromType<QDomElement>())
            throw AutomationError::typeMismatch();
        // Copies of a QDomElement share one node, so what is written into this copy appears in the
        // caller's document.
        QDomElement element = pobjXMLNode.value<QDomElement>();
        return ConfigEntryXml::save(*this, element);
    });
}

bool ConfigEntry::Load(const QVariant& pobjXMLNode)
{
    return trap.value("Load", false, [&] {
        if (pobjXMLNode.metaType() != QMetaType::fromType<QDomElement>())
            throw AutomationError::typeMismatch();
        return ConfigEntryXml::load(*this, pobjXMLNode.value<QDomElement>());
    });
}

bool ConfigEntry::LoadFromFile(const QString& pstrFileName)
{
    return ConfigEntryXml::loadFile(*this, pstrFileName);
}

bool ConfigEntry::LoadWholeFromFile(
    const QString& pstrFileName, const QVariant& pvarReferences, const QVariant& pvarContents)
{
    return trap.value("LoadWholeFromFile", false, [&] {
        // An argument that was not given counts as an empty list. The two lists have to match in
        // length, because they are paired by position: A.B and C with 1 and x give A.B = 1 and C =
        // x.
        const QVariantList references = pvarReferences.isValid() ? pvarReferences.toList() : QVariantList();
        const QVariantList contents = pvarContents.isValid() ? pvarContents.toList() : QVariantList();
        if (references.size() != contents.size())
            throw AutomationError::invalidCall();
        ConfigEntryXml::Contents given;
        for (qsizetype i = 0; i < references.size(); ++i) {
            if (kindOf(references[i]) != VariantKind::String)
                throw AutomationError::typeMismatch();
            given.push_back({ references[i].toString(), contents[i] });
        }
        return ConfigEntryXml::loadFileWhole(*this, pstrFileName, given);
    });
}

QString ConfigEntry::XML()
{
    return trap.value("XML", QString(), [&] {
        bool ok = false;
        return ConfigEntryXml::documentText(*this, &ok);
    });
}

void ConfigEntry::put_XML(const QString& text)
{
    trap.run("XML", [&] { ConfigEntryXml::loadText(*this, text); });
}

bool ConfigEntry::SaveToFile(const QString& pstrFileName)
{
    return trap.value("SaveToFile", false,
        [&] { return ConfigEntryXml::saveFile(*this, pstrFileName.isEmpty() ? defaultFilePath() : pstrFileName); });
}

} // namespace qv
