#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv::test {

// What the scenarios compare, read through the mail client's layer in this process: the items of
// the watched folders and the copies in the archive's period stores. Items are keyed by type,
// subject and creation time, which copies keep.
class ScenarioArchive
{
public:
    struct Source
    {
        QString key;
        QString agent;
        QString typeName;
        QString folderPath;
        QString body;
        QString identity; // empty when the item carries none
        QDateTime modified;
        QDateTime received; // invalid when the kind has no received time
        int flagStatus = 0;
        // The item's dates as the archive routes it: from, to, and whether it spans periods.
        AutomationDate first {};
        AutomationDate last {};
        bool noEndDate = false;
        bool dated = false;
    };
    struct Copy
    {
        QString key;
        QString entryID;
        QString period; // the period store's top folder
        QString agent; // the agent store's folder
        QString store; // the dated store's folder
        QString body;
        QString identity;
        QString categories;
        bool modStamped = false;
    };

    // The watched folders of the given agents (agent name to default folder; recursing into
    // sub-folders of the same kind where the flag says so) and the archive's stores.
    static ScenarioArchive read(const QMap<QString, int>& watched, const QMap<QString, bool>& recurse);

    QList<Source> sources;
    QList<Copy> copies;
    // The top folders of the attached period stores.
    QStringList periods;

    static QString keyOf(const outlook::Item& item);

    QMap<QString, Source> sourcesByKey() const;
    QMultiMap<QString, Copy> copiesByKey() const;
    QList<Copy> copiesOf(const QString& agent) const;
};

} // namespace qv::test
