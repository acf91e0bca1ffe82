/*
 * Reads and changes one configuration entry through a reference that holds a bus handle, a mirror
 * node or both. A read first asks mirrored() for a current node and answers from it; where there
 * is none, or the mirror cannot tell, it calls the entry through handle(). Changes work on the
 * entry through its handle, and KeptConfigChanges sets their order against changes still waiting
 * to be sent. Handle and node are filled in by const methods when first needed, so a reference
 * that began with one may later hold both.
 */
#include "interfaces/ConfigEntryRef.h"

#include "interfaces/ConfigChanges.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigMirror.h"
#include "interfaces/KeptConfigChanges.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SavableText.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/VariantConversion.h"

namespace qv {

namespace {
    // Raised before the call is tried, so a change that is refused or fails counts as well: a
    // higher number tells that a change was asked for, not that the tree differs.
    quint64 s_changesMade = 0;

    // The store's own names: a text refused before it is sent reads in the error log as the
    // store's refusal of it does.
    const ErrorTrap s_storeTrap(QStringLiteral("Config"), QStringLiteral("ConfigEntry"));

    // False, the refusal logged, when a text holds a character no configuration file can hold:
    // the store would refuse it, and the bus would not even carry it whole (a NUL ends the text, a
    // lone surrogate becomes another character), so it is refused before it is sent or kept.
    bool sendable(const char* routine, const QString& text)
    {
        return s_storeTrap.run(routine, [&] { SavableText::require(text); });
    }

    bool sendable(const char* routine, const QVariant& value)
    {
        // Only text can hold such characters. For a number such as 5 the first test already gives
        // true, and toString() is not called.
        return VariantConversion::kindOf(value) != VariantKind::String || sendable(routine, value.toString());
    }
} // namespace

quint64 configChangesMade()
{
    return s_changesMade;
}

ConfigEntryRef::ConfigEntryRef(std::shared_ptr<ConfigMirrorNode> node)
    : m_node(std::move(node))
{
    // Where the node already knows its handle it is taken over without a call; otherwise m_handle
    // stays null until handle() fetches it.
    if (m_node)
        m_handle = m_node->handle;
}

ConfigEntryRef ConfigEntryRef::fromNode(const std::shared_ptr<ConfigMirrorNode>& node)
{
    // A null node is the mirror's answer for "no such entry" and becomes a null reference.
    return node ? ConfigEntryRef(node) : ConfigEntryRef();
}

ConfigEntryRef ConfigEntryRef::fromVariant(const QVariant& value)
{
    return ConfigEntryRef(toHandle(value));
}

ConfigEntryRef ConfigEntryRef::fromEvent(const QVariantList& args)
{
    ConfigEntryRef entry = fromVariant(args.value(0));
    // The number travels as a double, exact up to 2^53. An argument list without it gives 0 here,
    // and the reference then works by its handle alone.
    const quint64 id = quint64(args.value(1).toDouble());
    if (entry.m_handle.isNull() || entry.m_handle.isLocal() || id == 0)
        return entry;
    if (const auto mirror = ConfigMirror::current())
        entry.m_node = mirror->nodeOfEvent(entry.m_handle, id);
    return entry;
}

ConfigEntryRef ConfigEntryRef::create()
{
    return ConfigEntryRef(
        ObjectHandle::create(QString::fromLatin1(ConfigClient::serverProgram), QStringLiteral("ConfigEntry")));
}

const ObjectHandle& ConfigEntryRef::handle() const
{
    // A null reference and one to an ended entry skip this block and give a null handle. Only an
    // entry known by its node alone needs the fetch, and that needs an attached mirror.
    if (m_handle.isNull() && m_node && !m_node->ended) {
        if (m_node->handle.isNull()) {
            const auto mirror = ConfigMirror::current();
            if (!mirror)
                throw AutomationError(
                    AutomationError::ObjectNotSet, QStringLiteral("The configuration store is not attached"));
            // The handle is stored in the node, which every reference to the entry shares, so the
            // next one finds it there without a call.
            mirror->handleFor(*m_node);
        }
        m_handle = m_node->handle;
    }
    return m_handle;
}

std::shared_ptr<ConfigMirrorNode> ConfigEntryRef::mirroredEntry(const QString& reference) const
{
    // This must come first: it finds m_node for a reference that had only a handle, and brings the
    // mirror up to date before the lookup.
    if (!mirrored())
        return nullptr;
    if (reference.isEmpty())
        return m_node;
    const std::optional<std::shared_ptr<ConfigMirrorNode>> found
        = ConfigMirror::current()->entry(*m_node, reference, false);
    // "The mirror cannot tell" (no optional) and "no such entry" (a null node) both come out as
    // null here.
    return found ? *found : nullptr;
}

void ConfigEntryRef::changeInOrder() const
{
    // A local entry lives in this process, so no change waiting for the server can belong before a
    // change to it.
    if (!m_handle.isLocal())
        KeptConfigChanges::sendFirst();
}

const ConfigMirrorNode* ConfigEntryRef::mirrored() const
{
    // The mirror is held through the calls below; one detached meanwhile serves nothing more.
    const auto mirror = ConfigMirror::current();
    // A local entry is read directly and a null reference has nothing to look up, so neither uses
    // the mirror.
    if (!mirror || m_handle.isLocal() || isNull())
        return nullptr;
    // The entry is looked up first: that call may let changes in, which the refresh then takes.
    if (!m_node) {
        try {
            m_node = mirror->nodeFor(m_handle);
        } catch (const AutomationError&) {
            // The remote read that follows fails the way it always did.
        }
        // The feed gave no number for the entry, so the mirror cannot know it and the read goes by
        // the handle.
        if (!m_node)
            return nullptr;
    }
    // The refresh may wait for the server, and a detach can run meanwhile. The second test notices
    // that the mirror held here is no longer the current one; callers use current() again right
    // after this method.
    if (!mirror->refresh() || ConfigMirror::current() != mirror)
        return nullptr;
    if (!m_node->inMirror && m_handle.isNull()) {
        // Found through the mirror and out of the tree now: read it in the server while it lives.
        try {
            m_handle = mirror->handleFor(*m_node);
        } catch (const AutomationError&) {
        }
    }
    // handleFor() may have waited too, so the same test is needed again.
    if (ConfigMirror::current() != mirror)
        return nullptr;
    // An ended entry is still answered from its node, which handleFor() has emptied, as there is
    // nothing left in the server to ask. One that is merely out of the tree gives null and is read
    // by its handle.
    return m_node->inMirror || m_node->ended ? m_node.get() : nullptr;
}

bool ConfigEntryRef::isSameEntry(const ConfigEntryRef& other) const
{
    // A mirror hands out one node for each number while anything holds it, so comparing the
    // pointers is enough.
    if (m_node && other.m_node)
        return m_node == other.m_node;
    if (const auto mirror = ConfigMirror::current(); mirror && (m_node || other.m_node)) {
        const ConfigEntryRef& known = m_node ? *this : other;
        const ConfigEntryRef& unknown = m_node ? other : *this;
        if (unknown.m_handle.isNull() || unknown.m_handle.isLocal())
            return false;
        // Costs one call; the node is kept in that reference, so later comparisons and reads do
        // without it.
        if (!unknown.m_node)
            unknown.m_node = mirror->nodeFor(unknown.m_handle);
        return unknown.m_node == known.m_node;
    }
    return handle().isSameObject(other.handle());
}

QString ConfigEntryRef::Reference() const
{
    if (const ConfigMirrorNode* node = mirrored()) {
        if (const auto text = ConfigMirror::current()->reference(*node))
            return *text;
    }
    return handle().get(QStringLiteral("Reference")).toString();
}

QString ConfigEntryRef::SubReference() const
{
    if (const ConfigMirrorNode* node = mirrored()) {
        if (const auto text = ConfigMirror::current()->subReference(*node))
            return *text;
    }
    return handle().get(QStringLiteral("SubReference")).toString();
}

QString ConfigEntryRef::Name() const
{
    if (const ConfigMirrorNode* node = mirrored())
        return node->name;
    return handle().get(QStringLiteral("Name")).toString();
}

qint16 ConfigEntryRef::Index() const
{
    if (const ConfigMirrorNode* node = mirrored())
        return node->index;
    return handle().get(QStringLiteral("Index")).value<qint16>();
}

ConfigEntryRef ConfigEntryRef::Parent() const
{
    // No optional means the mirror cannot tell, and the entry is asked. An optional with a null
    // node means there is no parent, and gives a null reference without a call.
    if (const ConfigMirrorNode* node = mirrored()) {
        if (const auto parent = ConfigMirror::current()->parent(*node))
            return fromNode(*parent);
    }
    return fromVariant(handle().get(QStringLiteral("Parent")));
}

QString ConfigEntryRef::ContentType() const
{
    if (const ConfigMirrorNode* node = mirrored())
        return node->contentType;
    return handle().get(QStringLiteral("ContentType")).toString();
}

void ConfigEntryRef::SetContentType(const QString& type) const
{
    ++s_changesMade;
    changeInOrder();
    handle().let(QStringLiteral("ContentType"), type);
}

ConfigEntryRef ConfigEntryRef::Entry(
    const QString& reference, bool create, const QString& contentType, const QVariant& defaultValue) const
{
    // Also tried with create: an entry that exists already is found without a call, and its type
    // and the default are then left alone. Where something would have to be made, the mirror gives
    // no optional and the server does the work.
    if (const ConfigMirrorNode* node = mirrored()) {
        if (const auto found = ConfigMirror::current()->entry(*node, reference, create))
            return fromNode(*found);
    }
    if (create) {
        if (!m_handle.isLocal() && (!sendable("Entry", reference) || !sendable("Entry", defaultValue)))
            return {};
        changeInOrder();
    }
    QVariantList args { reference, create, contentType };
    // Sent only when given, so the store receives three arguments or four.
    if (defaultValue.isValid())
        args.append(defaultValue);
    return fromVariant(handle().call(QStringLiteral("Entry"), args));
}

QVariant ConfigEntryRef::GetContent(const QString& reference) const
{
    // The mirror also answers with a change that is kept and not yet sent, so a caller reads back
    // what it set.
    if (const ConfigMirrorNode* node = mirrored()) {
        if (auto value = ConfigMirror::current()->getContent(*node, reference))
            return std::move(*value);
    }
    return handle().call(QStringLiteral("GetContent"), { reference });
}

bool ConfigEntryRef::SetContent(
    const QVariant& value, const QString& reference, const QVariant& before, const QVariant& after) const
{
    ++s_changesMade;
    if (!m_handle.isLocal() && (!sendable("SetContent", value) || !sendable("SetContent", reference)))
        return false;
    // A plain value goes in order after the changes kept while the store did not answer, and is
    // kept itself while it does not answer.
    const bool plain = !before.isValid() && !after.isValid() && !m_handle.isLocal()
        && VariantConversion::kindOf(value) != VariantKind::Object;
    if (plain) {
        // True means the value is kept, not that the server has it. The lookup is passed as a
        // function, for use where the entry's node is needed.
        if (KeptConfigChanges::keep(value, [&] { return mirroredEntry(reference); }))
            return true;
        // An answer, true or false, ends the change here, so that it is not sent twice. No answer
        // leaves it to the ordinary call below.
        if (const std::optional<bool> sent
            = KeptConfigChanges::sendHurried(value, handle(), reference, [&] { return mirroredEntry(reference); }))
            return *sent;
    } else {
        // An entry, or a value with a position, is not kept, so the kept changes have to go before
        // it.
        changeInOrder();
    }
    QVariantList args { value, reference };
    // Both go when either is given, to hold their places: with only after set, the list is value,
    // reference, an invalid value, after.
    if (before.isValid() || after.isValid())
        args << before << after;
    return handle().call(QStringLiteral("SetContent"), args).toBool();
}

bool ConfigEntryRef::Attach(const ConfigEntryRef& child, const QString& reference) const
{
    return SetContent(child.toVariant(), reference);
}

bool ConfigEntryRef::AttachForWork(const ConfigEntryRef& child, const QString& reference) const
{
    // This does not pass through SetContent(), so it counts and orders the change itself.
    ++s_changesMade;
    changeInOrder();
    return handle().callForWork(QStringLiteral("SetContent"), { child.toVariant(), reference }).toBool();
}

QList<ConfigEntryRef> ConfigEntryRef::ConfigEntries() const
{
    QList<ConfigEntryRef> children;
    if (const ConfigMirrorNode* node = mirrored()) {
        children.reserve(node->children.size());
        // The children carry their nodes, and a handle only where one is known, so listing a
        // hundred of them makes no call.
        for (const auto& child : node->children)
            children.append(ConfigEntryRef(child));
        return children;
    }
    const ObjectHandle list = toHandle(handle().call(QStringLiteral("ConfigEntries")));
    if (list.isNull())
        return children;
    const QVariantList items = list.call(QStringLiteral("Items")).toList();
    children.reserve(items.size());
    for (const QVariant& item : items)
        children.append(fromVariant(item));
    return children;
}

ConfigEntryRef ConfigEntryRef::NewEntry(bool autoName, qint16 index) const
{
    ++s_changesMade;
    changeInOrder();
    // fromValue() keeps the index a 16-bit value; passed plainly it would become an int.
    return fromVariant(handle().call(QStringLiteral("NewEntry"), { autoName, QVariant::fromValue(index) }));
}

bool ConfigEntryRef::SetName(const QString& name, bool autoName) const
{
    ++s_changesMade;
    if (!m_handle.isLocal() && !sendable("SetName", name))
        return false;
    changeInOrder();
    return handle().call(QStringLiteral("SetName"), { name, autoName }).toBool();
}

ConfigEntryRef ConfigEntryRef::Copy() const
{
    return fromVariant(handle().call(QStringLiteral("Copy")));
}

void ConfigEntryRef::Remove(const QString& reference) const
{
    ++s_changesMade;
    changeInOrder();
    handle().call(QStringLiteral("Remove"), { reference });
}

void ConfigEntryRef::Delete() const
{
    ++s_changesMade;
    changeInOrder();
    handle().call(QStringLiteral("Delete"));
}

bool ConfigEntryRef::LoadFromFile(const QString& fileName) const
{
    ++s_changesMade;
    changeInOrder();
    return handle().call(QStringLiteral("LoadFromFile"), { fileName }).toBool();
}

bool ConfigEntryRef::SaveToFile(const QString& fileName) const
{
    return handle().call(QStringLiteral("SaveToFile"), { fileName }).toBool();
}

bool ConfigEntryRef::LoadFromFileForWork(const QString& fileName) const
{
    ++s_changesMade;
    return handle().callForWork(QStringLiteral("LoadFromFile"), { fileName }).toBool();
}

bool ConfigEntryRef::LoadWholeFromFileForWork(
    const QString& fileName, const QStringList& references, const QVariantList& contents) const
{
    ++s_changesMade;
    changeInOrder();
    // Without references the call carries the file name alone, and contents is not looked at.
    if (references.isEmpty())
        return handle().callForWork(QStringLiteral("LoadWholeFromFile"), { fileName }).toBool();
    QVariantList given;
    for (const QString& reference : references)
        given.append(reference);
    // Each list is wrapped in a QVariant so that it travels as one argument.
    return handle()
        .callForWork(QStringLiteral("LoadWholeFromFile"), { fileName, QVariant(given), QVariant(contents) })
        .toBool();
}

bool ConfigEntryRef::SaveToFileForWork(const QString& fileName) const
{
    return handle().callForWork(QStringLiteral("SaveToFile"), { fileName }).toBool();
}

QString ConfigEntryRef::XML() const
{
    // Goes to the entry without trying the mirror; where the handle is not known yet that means
    // two calls, one for it and one for the text.
    return handle().get(QStringLiteral("XML")).toString();
}

void ConfigEntryRef::SetXML(const QString& text) const
{
    ++s_changesMade;
    changeInOrder();
    handle().let(QStringLiteral("XML"), text);
}

} // namespace qv
