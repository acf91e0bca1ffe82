#pragma once

#include "engine/agents/PurgeRun.h"
#include "engine/history/ItemFamily.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <memory>

namespace qv::outlook {
class Folder;
class Item;
} // namespace qv::outlook

namespace qv {

// The type-specific test of a purge candidate besides its age.
enum class PurgeTest {
    None,
    // Mail flagged for follow-up and not completed stays.
    FollowUp,
    // Appointments: the whole span (a series with an end) before the cutoff.
    Span,
    // Tasks: completed, with the whole span before the cutoff.
    CompletedSpan,
    // Remote items: never archived (the filing passes them over), so never purged.
    NeverArchived,
};

// How one item type is purged: the handler's name (for the log), the item type it takes (empty for
// the generic message types, each of which is its own batch), the date property its age is read
// from (empty for tasks, selected as completed), its own test, the archive family its copies are
// looked up in, how a copy is compared, and the item type text of its batch (empty: the type name).
struct PurgeKind
{
    enum class Comparison { Mail, Note, Appointment, Task, Generic };

    const char* handler;
    QString typeName;
    QString dateField;
    PurgeTest test;
    ItemFamily family;
    Comparison comparison;
    QString batchText;
    bool countsProgress;
};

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
    // The kind of an item type name; nullptr for a type that is not purged.
    static const PurgeKind* kindOfType(const QString& typeName);
    // The kind of a batch's item type text; nullptr when there is none.
    static const PurgeKind* kindOfBatch(const QString& itemType);
    static const QList<PurgeKind>& kinds();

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
    bool isCandidate(const std::shared_ptr<outlook::Item>& item);
    // Throws when the archive cannot answer.
    bool hasEquivalentCopy(const std::shared_ptr<outlook::Item>& item, bool countMisses);
    bool equivalent(const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);

    PurgeRun& m_run;
    const PurgeKind& m_kind;
    QString m_typeName;
    std::shared_ptr<outlook::Folder> m_folder;
    AutomationDate m_cutoff;
    QString m_dateField;
};

} // namespace qv
