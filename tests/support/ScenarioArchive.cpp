/*
 * Turns the mail client's folder tree into flat lists that tests can compare after the client has
 * quit. A read opens one application session, walks the stores after the first for copies, then
 * the watched default folders for sources. Both walks build their keys through the same method, so
 * a source and its copies meet under one string. The lookups by key and by agent work on those
 * lists alone.
 */
#include "tests/support/ScenarioArchive.h"

#include "engine/core/FileDate.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

namespace qv::test {

namespace {

    const QString s_identity = QStringLiteral("StowletID");
    const QString s_modStamp = QStringLiteral("StowletModStamp");

    // Null stands both for an item without the property and for one whose lookup throws a standard
    // exception, so such an item does not end the whole read.
    std::shared_ptr<outlook::UserProperty> property(outlook::Item& item, const QString& name)
    {
        try {
            const auto properties = item.itemProperties();
            return properties ? properties->find(name) : nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    QString identityOf(outlook::Item& item)
    {
        const auto carried = property(item, s_identity);
        return carried ? carried->value().toString() : QString();
    }

    // Sub-folders are read before the folder's own items. One that holds another kind is skipped
    // together with everything below it. Collection indexes run from 1 to count().
    void readSources(const std::shared_ptr<outlook::Folder>& folder, const QString& agent, bool recurse,
        QList<ScenarioArchive::Source>& out)
    {
        if (recurse) {
            const auto below = folder->folders();
            for (int i = 1; i <= below->count(); ++i) {
                const auto sub = below->item(i);
                if (sub->defaultItemType() == folder->defaultItemType())
                    readSources(sub, agent, recurse, out);
            }
        }
        const auto items = folder->items();
        for (const auto& item : *items) {
            ScenarioArchive::Source source;
            source.key = ScenarioArchive::keyOf(*item);
            source.agent = agent;
            source.typeName = item->typeName();
            source.folderPath = folder->folderPath();
            source.body = item->body();
            source.identity = identityOf(*item);
            source.modified = item->lastModificationTime();
            // Kinds without these two properties leave received invalid and flagStatus at 0, which
            // is also what an item with a status of 0 gives.
            if (item->hasProperty(QStringLiteral("ReceivedTime")))
                source.received = item->property(QStringLiteral("ReceivedTime")).toDateTime();
            if (item->hasProperty(QStringLiteral("FlagStatus")))
                source.flagStatus = item->property(QStringLiteral("FlagStatus")).toInt();
            FileDate date;
            source.dated = date.setDate(item);
            source.first = date.first();
            source.last = date.last();
            source.noEndDate = date.noEndDate();
            out.append(source);
        }
    }

    // The path holds the folder names from the store's top down, so its size is the depth. At
    // period, agent and store it is 3 and the items become copies; at 1, 2 or 4 the folder is
    // still descended into but adds none itself.
    void readCopies(const std::shared_ptr<outlook::Folder>& folder, const QStringList& path,
        QList<ScenarioArchive::Copy>& out)
    {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i) {
            const auto sub = below->item(i);
            readCopies(sub, path + QStringList { sub->name() }, out);
        }
        // The period's structure record lies in the top folder, the copies two levels below.
        if (path.size() != 3)
            return;
        const auto items = folder->items();
        for (const auto& item : *items) {
            ScenarioArchive::Copy copy;
            copy.key = ScenarioArchive::keyOf(*item);
            copy.entryID = item->entryID();
            copy.period = path.at(0);
            copy.agent = path.at(1);
            copy.store = path.at(2);
            copy.body = item->body();
            copy.identity = identityOf(*item);
            copy.categories = item->categories();
            copy.modStamped = property(*item, s_modStamp) != nullptr;
            out.append(copy);
        }
    }

} // namespace

ScenarioArchive ScenarioArchive::read(const QMap<QString, int>& watched, const QMap<QString, bool>& recurse)
{
    ScenarioArchive archive;
    const auto application = outlook::Application::create();
    const auto session = application->session();
    const auto roots = session->folders();
    for (int i = 1; i <= roots->count(); ++i) {
        const auto top = roots->item(i);
        // The mailbox comes first; every other store is a period store.
        if (i == 1)
            continue;
        archive.periods.append(top->name());
        readCopies(top, { top->name() }, archive.copies);
    }
    // An agent missing from recurse gets false, so only its default folder itself is read.
    for (auto it = watched.cbegin(); it != watched.cend(); ++it)
        readSources(session->getDefaultFolder(it.value()), it.key(), recurse.value(it.key()), archive.sources);
    application->quit();
    return archive;
}

// The ISO text carries whole seconds, as in 2024-05-01T08:00:00, so items of one type and subject
// made within the same second share a key.
QString ScenarioArchive::keyOf(const outlook::Item& item)
{
    // Copies keep the creation time; larger profiles repeat subjects.
    return item.typeName() + QLatin1Char('|') + item.subject() + QLatin1Char('|')
        + item.creationTime().toString(Qt::ISODate);
}

// Of several sources with one key the last one read is kept, so the map can be smaller than the
// list.
QMap<QString, ScenarioArchive::Source> ScenarioArchive::sourcesByKey() const
{
    QMap<QString, Source> out;
    for (const Source& source : sources)
        out.insert(source.key, source);
    return out;
}

// A multimap keeps every copy, so an item filed twice shows as two values under its key.
QMultiMap<QString, ScenarioArchive::Copy> ScenarioArchive::copiesByKey() const
{
    QMultiMap<QString, Copy> out;
    for (const Copy& copy : copies)
        out.insert(copy.key, copy);
    return out;
}

QList<ScenarioArchive::Copy> ScenarioArchive::copiesOf(const QString& agent) const
{
    QList<Copy> out;
    for (const Copy& copy : copies) {
        if (copy.agent == agent)
            out.append(copy);
    }
    return out;
}

} // namespace qv::test
