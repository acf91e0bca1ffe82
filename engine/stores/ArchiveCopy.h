#pragma once

#include <QString>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

class FilingContext;

class StoreModel;
struct ItemKind;

// The road of one item into a store's folder, shared by the store's add and import operations: the
// source is copied straight into the store's folder in one write of the store's file (the copy is
// prepared and categorised before that write, as an unsaved copy written nowhere yet; the write is
// the move below). The kind's row in ItemKinds says which of the optional steps its add and its
// import take; they always run in this order:
//
//   message class (an "Ink" mail is not filed), the import's copy looked up, identity on the
//   source (saved only after the move), the mail's flag cleared, copy, recurrence of a completed
//   task cleared, modification stamp, reminder off, the import's mark, the copy's identifiers
//   noted, category (before or after the move), move, the flag written back, save of the copy,
//   search list, the leftover under the noted identifiers removed, Touched.
//
// A failure ends the road. Before it is logged (after the message text, when one was set) the road
// is made safe: a copy not yet moved is deleted, so that no stray copy stays in the user's folder,
// and a cleared flag is written back on the source. Only a leftover proven to be one (same type,
// not the moved copy, in the folder where the copy was made) is deleted after a move.
class ArchiveCopy
{
public:
    enum class Verb { Add, Import };

    // The store member that copies an item of the kind, as the error log names it: the verb and
    // the type name, or "Object" for a kind found as the same object (whose members take an item
    // of any type).
    static QString routine(Verb verb, const ItemKind& kind);

    // Runs the road for an item of the kind, with the steps its row gives the verb. The item must
    // be of the kind's type, unless the kind is found as the same object. True when the road ran
    // to its end; False when the store has no folder, a step failed, or an "Ink" mail was skipped.
    // The session a leftover of the copy's move is looked up in comes from the context.
    static bool run(StoreModel& store, Verb verb, const ItemKind& kind, const std::shared_ptr<outlook::Item>& source,
        const QString& category, const FilingContext& filing);
};

} // namespace qv
