#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

// Whether an archived copy holds its source's content: the one rule that the filing's comparison
// (where the modification stamps tie), the adoption of a copy that an earlier add made and the
// purge's check all ask. A stamp counts whole seconds, coarser than the edits it must tell apart
// (another program's edit in the second of the engine's read or of its stamp, or one that keeps or
// sets back the item's time), so equal stamps alone never make a copy current.
//
// The rule serves every kind of item. Each stamped copy carries, beside its stamp, the digest of
// its source's content as it was copied: the source's values, user properties and attachments, the
// archive's marks and the modification time left out. A copy made of an archived copy (a recurring
// item carried over into a new store is copied from its copy in an earlier store) holds what that
// copy holds, and carries that copy's digest. A copy of a kind that carries no marks
// (mail, meeting and task requests, reports), and a stamped copy made before copies carried a
// digest, is compared by content: its own values against the source's, but for what the copy
// never carries as the source has it (the flag and read state of a mail's copy, the reminder an
// appointment's copy drops, the recurrence a completed task's copy drops). The copy's categories
// are the source's, but for the archive's own mark (ItemMarks::categoryMarkOn): a category the
// source lost since the copy was made, whatever its first letters, is content the copy holds and
// the source does not; the mark of the source's own folder, which the source may carry itself, is
// the archive's and no content of either. The digest and the comparison read one form of
// the content (outlook::Item::contentDigest): categories by their names, order and spacing aside,
// letter case counting; a value absent and the empty text the same.
class CopyContent
{
public:
    // The digest of the source's content that the item holds, as text: the digest of its own
    // content (its categories but the mark of its own folder, which is the archive's), but for an
    // archived copy of another item, the digest that copy carries (none when it carries none), its
    // own values being the copy's (the category it took, the reminder it dropped) rather than its
    // source's.
    static std::optional<QString> digestOf(outlook::Item& item);
    // Stores the digest as the copy's digest property (made when missing); the copy is not saved.
    static void writeDigest(outlook::Item& copy, const QString& digest);
    // The names of the archive's marks, which no digest takes in.
    static QStringList markNames();

    // Whether the copy holds the source's content as the source holds it now: it has every value
    // the source has and nothing the source lacks, but for the archive's marks and what a copy of
    // its kind never carries. A copy whose digest was made in a former form (categories as their
    // text, or an empty text as a value of its own too) holds the source when the source's digest
    // made that way, with the categories' text the copy shows the source had, is the same.
    static bool holds(outlook::Item& copy, outlook::Item& source);

private:
    static bool heldByFormerDigest(outlook::Item& copy, outlook::Item& source, const QString& digest);
};

} // namespace qv
