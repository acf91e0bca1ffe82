#pragma once

#include "engine/agents/PurgeRun.h"
#include "engine/core/FilingContext.h"
#include "engine/core/ItemKind.h"
#include "engine/core/ItemFamily.h"
#include "platform/runtime/AutomationTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class Items;
} // namespace qv::outlook

namespace qv {

// The selection of one item type in one folder during a purge: the items older than the cutoff
// (Now less the agent's RemovePeriod days) that pass their type's test and have an equivalent
// archived copy, queued and handed to the run's deletion as one batch.
//
// Age: the mail client narrows the items with a filter that stops at the minute, then each is
// tested to the whole second. Equivalence: a copy counts only when it reads back from its store
// as saved (its write committed), and compares equivalent by the type's comparison, which asks
// whether the copy holds the item's content for every kind (CopyContent).
class PurgeSelection
{
public:
    // How many items are read and looked up together (no call is served between their look-ups).
    static constexpr qsizetype stepItems = 50;

    // How an item type name is purged (see ItemKinds); nullptr for a type that is not purged.
    static const PurgeKind* kindOfType(const QString& typeName);
    // How the items of a batch's item type text are purged; nullptr when there is none.
    static const PurgeKind* kindOfBatch(const QString& itemType);

    // The selection of the kind for the item type name, with its cutoff taken now.
    PurgeSelection(PurgeRun& run, const PurgeKind& kind, QString typeName, std::shared_ptr<outlook::Folder> folder);

    // Walks the candidates and hands the queue to the run's deletion. False on an abort (after the
    // queue so far was handed on and the abort confirmed) or a failure (nothing deleted).
    bool select();
    // The same over the candidates that a walk of the folder found for this selection: the items at
    // those positions (Items::Stamp::position) that passed its filter.
    bool select(const QList<qint64>& positions);
    // Whether the item, fetched again at deletion, may still go: of the type, unchanged since it
    // was queued, older than the cutoff, passing its test, with the copy it was queued with read
    // back from its store now (storedCopy), unchanged and still equivalent to it.
    bool stillPurgeable(const std::shared_ptr<outlook::Item>& item, const PurgeCandidate& queued,
        const std::shared_ptr<outlook::Item>& storedCopy);

    // The copies of those entry identifiers as their stores hold them now, read in one query per
    // store, by (store identifier, entry identifier); a store that cannot be read gives none.
    using StoredCopies = QHash<std::pair<QString, QString>, std::shared_ptr<outlook::Item>>;
    StoredCopies readBack(const QList<std::pair<QString, QString>>& copies);

    QString batchText() const;
    AutomationDate cutoff() const { return m_cutoff; }
    QString filterText() const;

private:
    // The folder's items that pass the selection's filter; null (logged) when there are none to
    // read.
    std::shared_ptr<outlook::Items> filteredItems();
    // One step of the walk: its items of the type counted and tested, the candidates' copies
    // looked up and compared together, and those with an equivalent copy queued.
    void lookAt(const QList<std::shared_ptr<outlook::Item>>& items, QList<PurgeCandidate>& queue);
    bool isCandidate(const std::shared_ptr<outlook::Item>& item);
    // The archived copies of each item, the step's items handed to the archive's stores as one
    // look-ahead; throws when the archive cannot answer for one of them. readNow gets the copies
    // that a store read for the step; busy the positions of the items whose look-up met a store
    // file that another program holds (no copy found, and no count: they are not known to have
    // none).
    QList<FoundItems> findCopies(const QList<std::shared_ptr<outlook::Item>>& items,
        QSet<const outlook::Item*>& readNow, QSet<qsizetype>& busy);
    // The archived copy each item is equivalent to, or nullptr, in the items' order; throws when
    // the archive cannot answer. While selecting, the items without one are counted and calls are
    // served between the comparisons (never at deletion, whose checks and deletions go together).
    QList<std::shared_ptr<outlook::Item>> equivalentCopies(
        const QList<std::shared_ptr<outlook::Item>>& items, bool selecting);
    // Whether the copy counts for the item: saved without pending changes, not the item itself,
    // and, as read back from its store, of the same content.
    bool equivalent(const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy,
        const StoredCopies& stored);
    // The kind's comparison of the item with a copy as its store holds it.
    bool sameContent(const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    // Whether the copy the item was queued with, as read back now, is unchanged since then.
    bool copyUnchanged(const PurgeCandidate& queued, const std::shared_ptr<outlook::Item>& storedCopy);

    PurgeRun& m_run;
    const PurgeKind& m_kind;
    QString m_typeName;
    std::shared_ptr<outlook::Folder> m_folder;
    AutomationDate m_cutoff;
    QString m_dateField;
};

} // namespace qv
