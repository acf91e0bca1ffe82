#pragma once

#include <QString>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

class Store;

// The road of one item into a store's folder, shared by the store's add and import operations: the
// source is copied straight into the store's folder in one write of the store's file (the copy is
// prepared and categorised before that write, as an unsaved copy written nowhere yet; the write is
// the move below). Steps says which of the optional steps a member takes; they always run in this
// order:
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
    enum class CategoryStep { BeforeMove, AfterMove };

    struct Steps
    {
        // The run-time type name the member takes; empty for any item.
        QString typeName;
        bool skipInk = false;
        // The copy records the import under way (ImportMark), and an item whose copy for it the
        // folder holds already is not copied again.
        bool markImport = false;
        bool stampIdentity = false;
        bool holdFlag = false;
        bool clearCompletedRecurrence = false;
        bool stampCopy = false;
        bool reminderOff = false;
        bool noteLeftover = false;
        CategoryStep category = CategoryStep::BeforeMove;
        // The destination is the folder of a second lookup (a report's import).
        bool folderAgain = false;
        bool saveCopy = false;
        bool listMail = false;
        bool touch = false;
    };

    // Runs the road for one member of the store (routine: its name, for the error log). True when
    // the road ran to its end; False when the store has no folder, a step failed, or an "Ink" mail
    // was skipped.
    static bool run(Store& store, const QString& routine, const std::shared_ptr<outlook::Item>& source,
        const QString& category, const Steps& steps);

    // The identity and stamp steps of the stamped adds; the flag and listing steps of the mail add.
    static Steps stampedAdd(const QString& typeName);
    static Steps plainAdd(const QString& typeName);
    static Steps mailAdd();
    static Steps plainImport(const QString& typeName);
};

} // namespace qv
