/*
 * Keeps a copy of the shared configuration tree in this process and brings it up to date when it
 * is read. refresh() compares the server's published change number with the mirror's own; when
 * they differ, fetch() asks the feed for what changed and apply() puts it into nodes linked by
 * number. The lookups walk these nodes: no optional sends the caller to the server, while a null
 * node inside one is an answer. Nodes are shared with entry references and may outlive the mirror,
 * so inMirror tells whether one still belongs to the tree. A call to the server may let a detach
 * in, so the mirror holds itself while it waits.
 */
#include "interfaces/ConfigMirror.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/KeptConfigChanges.h"
#include "platform/automation/AutomationError.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>

Q_LOGGING_CATEGORY(lcConfigMirror, "qv.interfaces.configmirror")

namespace qv {

namespace {

    std::shared_ptr<ConfigMirror>& instance()
    {
        // Made on first use, so it is ready whenever the first caller comes during start-up.
        static std::shared_ptr<ConfigMirror> s_mirror;
        return s_mirror;
    }

    const QString s_collection = QStringLiteral("Collection");
    const QString s_empty = QStringLiteral("Empty");

    quint64 idOf(const QVariant& value)
    {
        // Numbers travel as doubles. A missing value gives 0, which stands for no entry.
        return quint64(value.toDouble());
    }

    bool isCollectionOrEmpty(const ConfigMirrorNode& node)
    {
        // Only these two types are walked into by a lookup; an entry of another type ends the
        // walk.
        return node.contentType == s_collection || node.contentType == s_empty;
    }

    const ConfigMirrorNode* childByKey(const ConfigMirrorNode& node, const QString& key)
    {
        if (!node.hasList)
            return nullptr;
        // The index is built at the first lookup after a new list came, so entries that are never
        // searched cost nothing. Keys are case-folded: "Format" and "FORMAT" find the same child.
        if (!node.positionsMade) {
            node.positions.reserve(node.keys.size());
            for (qsizetype i = 0; i < node.keys.size(); ++i)
                node.positions.insert(node.keys.at(i).toCaseFolded(), i);
            node.positionsMade = true;
        }
        const auto it = node.positions.constFind(key.toCaseFolded());
        // A key's position is used as the child's position. That holds because apply() refuses a
        // state with unequal numbers of keys and children, and links the children in the order of
        // their numbers.
        return it == node.positions.constEnd() ? nullptr : node.children.at(*it).get();
    }

} // namespace

std::shared_ptr<ConfigMirror> ConfigMirror::current()
{
    return instance();
}

void ConfigMirror::attach(const ObjectHandle& root)
{
    // Dropped first, so that a feed that cannot be made leaves no mirror at all rather than the
    // one of an earlier root.
    instance().reset();
    if (root.isNull() || root.isLocal())
        return;
    try {
        ObjectHandle feed = ObjectHandle::create(
            QString::fromLatin1(ConfigClient::serverProgram), QStringLiteral("ConfigMirrorFeed"));
        // Nothing of the tree is fetched yet; the first read does that through refresh().
        instance() = std::shared_ptr<ConfigMirror>(new ConfigMirror(std::move(feed)));
    } catch (const std::exception& e) {
        // Reads then go to the server, as they did before mirrors.
        qCWarning(lcConfigMirror) << "the configuration tree is not mirrored:" << e.what();
    }
}

void ConfigMirror::detach()
{
    instance().reset();
}

ConfigMirror::ConfigMirror(ObjectHandle feed)
    : m_feed(std::move(feed))
{
}

ConfigMirror::~ConfigMirror()
{
    // References held elsewhere keep their nodes; they read from the server from now on.
    for (const NodePtr& node : std::as_const(m_nodes))
        node->inMirror = false;
}

bool ConfigMirror::openBeacon()
{
    if (m_beacon.isOpen())
        return true;
    // One failure is remembered for the mirror's life. Without this each read would try the call
    // again before going to the server.
    if (m_beaconFailed)
        return false;
    const auto keepAlive = shared_from_this(); // a detach may come while the call waits
    QString error;
    try {
        const QString path = m_feed.call(QStringLiteral("Published")).toString();
        // An empty path counts as a failure too; the warning then has no error text.
        if (!path.isEmpty() && m_beacon.open(path, &error))
            return true;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    qCWarning(lcConfigMirror) << "the configuration change number cannot be read:" << error;
    m_beaconFailed = true;
    return false;
}

bool ConfigMirror::refresh()
{
    // A read made while a fetch waits (an event handler) goes to the server.
    if (m_fetching || !openBeacon() || !m_beacon.isServerAlive())
        return false;
    // The usual case, settled without a call. Any difference leads to a fetch, a lower number as
    // well. The server was tested before this, as the number of one that has ended would stand
    // still and could go on matching.
    if (m_beacon.number() == m_number)
        return bool(m_root);
    return fetch();
}

bool ConfigMirror::fetch()
{
    const auto keepAlive = shared_from_this(); // a detach may come while the call waits
    m_fetching = true;
    // Clears the flag on each way out, exceptions included; left set, it would send all later
    // reads to the server.
    const auto done = qScopeGuard([this] { m_fetching = false; });
    try {
        // Changes that do not fit the mirror: start again from the whole tree, once.
        for (quint64 since : { m_number, quint64(0) }) {
            // With the mirror at 42, the first round asks for the changes since 42 and the second,
            // if those do not fit, for everything since 0.
            const std::optional<Answer> answer = changesSince(since);
            // An answer that cannot be read is not asked for again in this fetch; the mirror keeps
            // its number, and the next read tries anew.
            if (!answer)
                break;
            if (apply(answer->pages, answer->whole)) {
                // Stored only after the changes are in, so that a mirror that took half of them
                // does not pass for current.
                m_number = answer->number;
                return bool(m_root);
            }
            // apply() may have changed some nodes before it gave up. From 0 the next request, in
            // this fetch or a later one, replaces the whole tree.
            m_number = 0;
        }
    } catch (const std::exception& e) {
        qCInfo(lcConfigMirror) << "the configuration mirror cannot be refreshed:" << e.what();
    }
    return false;
}

std::optional<ConfigMirror::Answer> ConfigMirror::changesSince(quint64 since)
{
    // The reply holds, in order, the change number, whether this is the whole tree, the first page
    // of states, and whether more pages follow.
    const QVariantList reply = m_feed.call(QStringLiteral("Changes"), { double(since) }).toList();
    auto states = ConfigStatePage::read(reply.value(2));
    if (reply.size() < 3 || !states)
        return std::nullopt;
    Answer answer { idOf(reply.at(0)), reply.at(1).toBool(), { std::move(*states) } };
    if (!answer.whole)
        return answer;
    // The whole tree comes in pages, each call short whatever the tree's size; then the changes
    // made while they were read, so that the answer holds the tree as it is now.
    for (bool more = reply.value(3).toBool(); more;) {
        const auto page = ConfigStatePage::read(m_feed.call(QStringLiteral("NextPage")));
        if (!page)
            return std::nullopt;
        // An empty page marks the end.
        more = !page->isEmpty();
        answer.pages.append(std::move(*page));
    }
    // If the tree was numbered 50 when the reading began and 53 when it ended, this brings the
    // changes since 50, and the answer is numbered 53.
    const QVariantList meanwhile = m_feed.call(QStringLiteral("Changes"), { double(answer.number) }).toList();
    const auto changed = ConfigStatePage::read(meanwhile.value(2));
    // Too many changes meanwhile to be listed: the whole tree again, next time.
    if (meanwhile.size() < 3 || meanwhile.at(1).toBool() || !changed)
        return std::nullopt;
    // Last in the list, so that these newer states overwrite those of the pages when apply() takes
    // them in order.
    answer.pages.append(std::move(*changed));
    answer.number = idOf(meanwhile.at(0));
    return answer;
}

ConfigMirror::NodePtr ConfigMirror::nodeOfId(quint64 id)
{
    // m_nodes holds the nodes of the tree; m_known holds weak pointers to nodes handed out before.
    // Looking in both gives an entry that left the tree its old node back, so references to it
    // stay equal.
    if (NodePtr node = m_nodes.value(id))
        return node;
    if (NodePtr node = m_known.value(id).lock())
        return node;
    auto node = std::make_shared<ConfigMirrorNode>();
    node->id = id;
    // Every so often, forget the nodes that nothing holds any more.
    if (m_known.size() >= 1024 && (m_known.size() & (m_known.size() - 1)) == 0) {
        // The test above holds at 1024, 2048, 4096 and so on, where the size has a single bit set,
        // so the walk over the whole table stays rare as it grows.
        for (auto it = m_known.begin(); it != m_known.end();)
            it = it->expired() ? m_known.erase(it) : std::next(it);
    }
    m_known.insert(id, node);
    return node;
}

void ConfigMirror::adopt(const NodePtr& node)
{
    // The flag and the place in m_nodes go together; code that takes a node out of the tree has to
    // undo both.
    node->inMirror = true;
    m_nodes.insert(node->id, node);
}

ConfigMirror::NodePtr ConfigMirror::takeState(const ConfigEntryState& state, bool whole, bool& lostChildren)
{
    const NodePtr node = nodeOfId(state.id);
    // Notes whether a list lost an entry: with 4, 5, 6 before and 4, 6 now, entry 5 is missing. It
    // may only have moved to another list, so this just asks for collectUnreached(), which
    // decides. A whole tree is rebuilt anyway and needs no such note.
    if (node->inMirror && !whole && node->childIds != state.childIds) {
        const QSet<quint64> kept(state.childIds.cbegin(), state.childIds.cend());
        for (quint64 id : std::as_const(node->childIds))
            lostChildren = lostChildren || !kept.contains(id);
    }
    node->name = state.name;
    node->contentType = state.contentType;
    node->content = state.content;
    node->index = state.index;
    node->parentId = state.parentId;
    node->echo = state.echo;
    node->readOnly = state.readOnly;
    node->hasList = state.hasList;
    // Only the numbers change here. The pointers in children still show the old list until apply()
    // links them.
    node->childIds = state.childIds;
    node->keys = state.keys;
    // The index belongs to the old keys and would lead to wrong children.
    node->positions.clear();
    node->positionsMade = false;
    return node;
}

bool ConfigMirror::apply(const QList<QList<ConfigEntryState>>& pages, bool whole)
{
    qsizetype count = 0;
    for (const QList<ConfigEntryState>& page : pages)
        count += page.size();
    QHash<quint64, NodePtr> touched;
    touched.reserve(count);
    QList<NodePtr> order;
    order.reserve(count);
    bool lostChildren = false;
    // All states are taken in before any list is linked, as a list may name an entry whose state
    // comes later in the answer.
    for (const QList<ConfigEntryState>& page : pages) {
        for (const ConfigEntryState& state : page) {
            if (state.keys.size() != state.childIds.size())
                return false;
            const NodePtr node = takeState(state, whole, lostChildren);
            touched.insert(node->id, node);
            order.append(node);
        }
    }

    QList<NodePtr> queue;
    if (whole) {
        // Every node leaves the tree first, and only those reached from the new root come back.
        // References to the others then see inMirror false.
        for (const NodePtr& node : std::as_const(m_nodes))
            node->inMirror = false;
        m_nodes.clear();
        m_nodes.reserve(order.size());
        // The first state of a whole tree is taken as its root; an empty answer gives a null root,
        // and refresh() then reports false.
        m_root = order.value(0);
        if (m_root) {
            adopt(m_root);
            queue.append(m_root);
        }
    } else {
        for (const NodePtr& node : std::as_const(order)) {
            // A changed entry that is not in the tree does not start here. It comes in only if a
            // list in the tree names it, so detached entries stay out.
            if (node->inMirror)
                queue.append(node);
        }
    }
    // Link the changed lists; entries that joined the tree come into the mirror with their own
    // lists. Every listed entry must be mirrored already or come with this answer.
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const NodePtr node = queue.at(i);
        // No new state came for this entry, so its links are still right.
        if (!touched.contains(node->id))
            continue;
        node->children.clear();
        node->children.reserve(node->childIds.size());
        for (quint64 id : std::as_const(node->childIds)) {
            NodePtr child = touched.value(id);
            if (!child)
                child = m_nodes.value(id);
            // The answer does not fit what the mirror holds; fetch() then asks for the whole tree.
            if (!child)
                return false;
            if (!child->inMirror) {
                adopt(child);
                queue.append(child);
            }
            node->children.append(child);
        }
    }
    // Has to wait until all lists are linked: an entry that moved is reached only through its new
    // parent.
    if (lostChildren)
        collectUnreached();
    return true;
}

void ConfigMirror::collectUnreached()
{
    QSet<quint64> reached;
    QList<ConfigMirrorNode*> queue;
    if (m_root) {
        queue.append(m_root.get());
        reached.insert(m_root->id);
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        for (const NodePtr& child : std::as_const(queue.at(i)->children)) {
            // Each entry is queued once, so the walk ends even if two lists name the same one.
            if (!reached.contains(child->id)) {
                reached.insert(child->id);
                queue.append(child.get());
            }
        }
    }
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (reached.contains(it.key())) {
            ++it;
        } else {
            // The node may live on in a reference; the flag tells that reference to stop reading
            // from it.
            it.value()->inMirror = false;
            it = m_nodes.erase(it);
        }
    }
}

ConfigMirror::NodePtr ConfigMirror::nodeFor(const ObjectHandle& handle)
{
    const auto keepAlive = shared_from_this(); // a detach may come while the call waits
    const quint64 id = idOf(m_feed.call(QStringLiteral("IdOf"), { toVariant(handle) }));
    if (id == 0)
        return nullptr;
    NodePtr node = nodeOfId(id);
    // The first handle met is kept, so all references to the entry share one.
    if (node->handle.isNull())
        node->handle = handle;
    return node;
}

ConfigMirror::NodePtr ConfigMirror::nodeOfEvent(const ObjectHandle& handle, quint64 id)
{
    // The event brings the number, so no call is made. The node may be new and still without a
    // state; the refresh before a read brings that if the entry is in the tree.
    NodePtr node = nodeOfId(id);
    if (node->handle.isNull())
        node->handle = handle;
    return node;
}

ObjectHandle ConfigMirror::handleFor(ConfigMirrorNode& node)
{
    if (node.handle.isNull() && !node.ended) {
        const auto keepAlive = shared_from_this(); // a detach may come while the call waits
        node.handle = toHandle(m_feed.call(QStringLiteral("EntryById"), { double(node.id) }));
        // Only an entry out of the tree can end: Remove and Delete tore it down before.
        if (node.handle.isNull() && !node.inMirror) {
            // The type and name stay, while content, parent and children go. A reference still
            // held thus reads its old name, no parent and no children, and no further call is made
            // for it.
            node.ended = true;
            node.content = QVariant();
            node.parentId = 0;
            node.hasList = false;
            node.children.clear();
            node.childIds.clear();
            node.keys.clear();
            node.positions.clear();
            node.positionsMade = false;
        }
    }
    return node.handle;
}

std::optional<ConfigMirror::NodePtr> ConfigMirror::entry(
    const ConfigMirrorNode& from, const QString& reference, bool create) const
{
    // The walk of ConfigEntry::Entry, up to the point where it would change the tree.
    if (reference.isEmpty())
        return create ? std::nullopt : std::optional<NodePtr>(NodePtr());
    const ConfigMirrorNode* node = &from;
    qsizetype start = 0;
    for (;;) {
        const qsizetype dot = reference.indexOf(QLatin1Char('.'), start);
        const QStringView name
            = dot < 0 ? QStringView(reference).mid(start) : QStringView(reference).mid(start, dot - start);
        // A dot at the very end is ignored: "A.B." ends at B just as "A.B" does.
        const bool last = dot < 0 || dot + 1 == reference.size();
        // A value entry has nothing below it, so the answer is "none", also with create.
        if (!isCollectionOrEmpty(*node))
            return NodePtr();
        const ConfigMirrorNode* child = childByKey(*node, name.toString());
        if (!child)
            return create ? std::nullopt : std::optional<NodePtr>(NodePtr());
        // A walk that ends below an Echo entry stores the name: the server does that.
        if (last && node->echo)
            return std::nullopt;
        // The walk uses plain pointers; the table gives the shared one that the caller may keep.
        if (last)
            return m_nodes.value(child->id);
        node = child;
        start = dot + 1;
    }
}

std::optional<QVariant> ConfigMirror::getContent(const ConfigMirrorNode& from, const QString& reference) const
{
    const ConfigMirrorNode* node = &from;
    if (!reference.isEmpty()) {
        const std::optional<NodePtr> found = entry(from, reference, false);
        if (!found)
            return std::nullopt;
        // A reference that leads nowhere reads as an invalid value, without asking the server.
        if (!*found)
            return QVariant();
        node = found->get();
    }
    // A change kept while the server does not answer reads as made.
    if (auto kept = KeptConfigChanges::keptContent(node->id))
        return kept;
    if (node->contentType != s_collection)
        return node->content;
    // The server logs the missing list.
    if (!node->hasList)
        return node->ended ? std::optional<QVariant>(QVariantList()) : std::nullopt;
    QVariantList values;
    for (const NodePtr& child : node->children) {
        // A collection reads as the list of its children's values, leaving out nested collections
        // and empty entries: "x", a collection, an empty entry and 7 give "x", 7.
        if (!isCollectionOrEmpty(*child))
            values.append(child->content);
    }
    return QVariant(values);
}

std::optional<QString> ConfigMirror::reference(const ConfigMirrorNode& node) const
{
    QString text = node.name;
    for (quint64 id = node.parentId; id != 0;) {
        const NodePtr parent = m_nodes.value(id);
        if (!parent)
            return std::nullopt;
        // Built from the entry upwards: "C", then "B.C", then "A.B.C". A parent the mirror does
        // not hold ends this without an answer.
        text = parent->name + QLatin1Char('.') + text;
        id = parent->parentId;
    }
    return text;
}

std::optional<QString> ConfigMirror::subReference(const ConfigMirrorNode& node) const
{
    if (node.parentId == 0)
        return QString();
    const NodePtr parent = m_nodes.value(node.parentId);
    if (!parent)
        return std::nullopt;
    // The entry named Root is left out: below it, CommonFormat.GlobalConfig reads just so, where
    // reference() gives Root.CommonFormat.GlobalConfig.
    if (parent->name == QLatin1String("Root"))
        return node.name;
    const std::optional<QString> above = subReference(*parent);
    if (!above)
        return std::nullopt;
    return *above + QLatin1Char('.') + node.name;
}

std::optional<ConfigMirror::NodePtr> ConfigMirror::parent(const ConfigMirrorNode& node) const
{
    // Number 0 is a definite "no parent"; a number the mirror does not hold leaves the question to
    // the server.
    if (node.parentId == 0)
        return NodePtr();
    const NodePtr parent = m_nodes.value(node.parentId);
    if (!parent)
        return std::nullopt;
    return parent;
}

} // namespace qv
