#pragma once

#include "engine/agents/PurgeRun.h"
#include "engine/core/FilingContext.h"
#include "engine/core/ItemKind.h"
#include "engine/core/ItemFamily.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
} // namespace qv::outlook

namespace qv {

// The selection of one item type in one folder during a purge: the items older than the cutoff
// (Now less the agent's RemovePeriod days) that pass their type's test and have an equivalent
// archived copy, queued and handed to the run's deletion as one batch.
//
// Age: the mail client narrows the items with a filter that stops at the minute, then each is
// tested to the whole second. Equivalence: a copy counts only when it reads back from its store
// as saved (its write committed), and compares equivalent by the type's comparison; kinds whose
// comparison would look at nothing (no user properties to carry a stamp) are compared by content.
class PurgeSelection
{
public:
    // How an item type name is purged (see ItemKinds); nullptr for a type that is not purged.
    static const PurgeKind* kindOfType(const QString& typeName);
    // How the items of a batch's item type text are purged; nullptr when there is none.
    static const PurgeKind* kindOfBatch(const QString& itemType);

    // The selection of the kind for the item type name, with its cutoff taken now.
    PurgeSelection(PurgeRun& run, const PurgeKind& kind, QString typeName, std::shared_ptr<outlook::Folder> folder);

    // Walks the candidates and hands the queue to the run's deletion. False on an abort (after the
    // queue so far was handed on and the abort confirmed) or a failure (nothing deleted).
    bool select();
    // Whether the item, fetched again at deletion, may still go: of the type, unchanged since it
    // was queued, older than the cutoff, passing its test, with an equivalent archived copy.
    bool stillPurgeable(const std::shared_ptr<outlook::Item>& item, const PurgeCandidate& queued);

    QString batchText() const;
    AutomationDate cutoff() const { return m_cutoff; }
    QString filterText() const;

private:
    // One candidate of the walk: counted, tested and queued when it has an equivalent copy.
    void look(const std::shared_ptr<outlook::Item>& item, QList<PurgeCandidate>& queue);
    bool isCandidate(const std::shared_ptr<outlook::Item>& item);
    // The archived copy the item is equivalent to, or nullptr; throws when the archive cannot
    // answer.
    std::shared_ptr<outlook::Item> equivalentCopy(const std::shared_ptr<outlook::Item>& item, bool countMisses);
    // Whether the copy the item was queued with is still in its store, unchanged since then.
    bool copyUnchanged(const PurgeCandidate& queued);
    bool equivalent(const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);

    PurgeRun& m_run;
    const PurgeKind& m_kind;
    QString m_typeName;
    std::shared_ptr<outlook::Folder> m_folder;
    AutomationDate m_cutoff;
    QString m_dateField;
    // The archive's run of look-ups for this selection, when it keeps one.
    std::optional<FilingContext> m_lookUps;
    bool m_lookUpsMade = false;
};

} // namespace qv
