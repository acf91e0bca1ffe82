#include "config/ConfigMirrorFeed.h"

#include "config/ConfigChangeJournal.h"
#include "config/ConfigEntry.h"
#include "config/ConfigLog.h"

namespace qv {

QString ConfigMirrorFeed::Published()
{
    QString error;
    const QString path = ConfigChangeJournal::instance().beaconPath(&error);
    if (path.isEmpty())
        qCWarning(lcConfig) << "the change number cannot be published:" << error;
    return path;
}

QVariantList ConfigMirrorFeed::Changes(const QVariant& since)
{
    return ConfigChangeJournal::instance().changesSince(quint64(since.toDouble()));
}

double ConfigMirrorFeed::IdOf(const ObjectHandle& entry)
{
    return double(ConfigChangeJournal::instance().idOf(entry.localAs<ConfigEntry>()));
}

ObjectHandle ConfigMirrorFeed::EntryById(const QVariant& id)
{
    const auto entry = ConfigChangeJournal::instance().entryById(quint64(id.toDouble()));
    return entry ? entry->handle() : ObjectHandle();
}

} // namespace qv
