#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Item;
class UserProperties;
} // namespace qv::outlook

namespace qv {

// The three marks that tie an item to its archived copies, as values:
//
//   - identity: the item's creation time in the stamp pattern, followed by the sum of its subject's
//     UTF-16 code units, each taken as a signed 16-bit number, in plain decimal ("-" when
//     negative). A subject of maxSubjectUnits units or more has no identity. Beside it the item
//     records its source: the entry identifier of the item the identity was stamped on. A copy of
//     the item (the user's, or an archived one) carries both, so a copy is never taken for the item
//     it was made from, however alike their creation time and subject are;
//   - modification stamp: the source's last-modification time in the stamp pattern, read back as
//     a number;
//   - category: "S:" and the path of the folder the copy was filed or imported from, added last to
//     the comma-separated categories of the copy (unless its source carries it already).
//
// No identity is ever the empty text: a value that cannot be formed is none (std::nullopt), and
// an item whose identity property is empty counts as carrying none.
class ItemMarks
{
public:
    static constexpr int maxSubjectUnits = 32767;

    static std::optional<QString> identity(const QString& subject, AutomationDate creationTime, const QString& pattern);
    // Of an item, with the process's stamp pattern; throws the item's failure to read its subject or
    // creation time.
    static std::optional<QString> identityOf(outlook::Item& item);
    static std::optional<double> modStamp(AutomationDate lastModificationTime, const QString& pattern);

    // The identity property the item carries (where its kind keeps its marks); none
    // when it has no such property or its value is empty.
    static std::optional<QString> carriedIdentity(outlook::Item& item);
    // Stores a formed identity as the item's identity property (made when missing, and defined as
    // a field of its folder), with the item itself as its source; the item is not saved.
    static void writeIdentity(outlook::Item& item, const QString& identity);
    // Takes the identity property and its source off the item; the item is not saved.
    static void removeIdentity(outlook::Item& item);
    // The identity for an item that none of the items given carries: the formed one, else the
    // formed one followed by "#" and the item's entry identifier.
    static QString uniqueIdentity(
        const QString& formed, const outlook::Item& item, const QList<std::shared_ptr<outlook::Item>>& carriers);
    // The source recorded beside the carried identity; none when there is none (an identity stamped
    // before sources were recorded).
    static std::optional<QString> identitySource(outlook::Item& item);
    // Whether the item carries an identity stamped on another item: it is a copy of that item.
    static bool carriesForeignIdentity(outlook::Item& item);
    // Whether an archived copy found under the item's identity stands for the item: its recorded
    // source is the item, or it records none.
    static bool standsFor(outlook::Item& copy, const outlook::Item& item);
    // Stores the stamp as the copy's modification-stamp property; the copy is not saved.
    static void writeModStamp(outlook::Item& copy, double stamp);
    // The digest of its source's content that the copy carries beside its stamp (CopyContent); none
    // when it carries none (a copy made before copies carried one).
    static std::optional<QString> carriedDigest(outlook::Item& copy);
    // The collection that holds an item's marks, as its kind's row says: its user properties, or
    // (a note) its own properties.
    static std::shared_ptr<outlook::UserProperties> propertiesOf(outlook::Item& item);

    // Saves the item's identity and its recorded source as the item holds them, and nothing else
    // of it (see outlook::Item::saveUserProperties): another program's change since the read stays.
    // Answers whether the item's row was still as read.
    static bool saveIdentity(outlook::Item& item);
    // Saves the copy's modification stamp and its content digest (CopyContent), and its identity
    // too when asked, the same way.
    static bool saveModStamp(outlook::Item& copy, bool withIdentity = false);

    // The category a copy takes when it is filed from the folder: "S:" and the folder's path.
    static QString categoryMark(const QString& folderPath);
    // The mark a copy of the item takes when it is filed from the folder the item lies in; none for
    // an item in no folder.
    static std::optional<QString> folderMarkOf(outlook::Item& item);
    // The archive's mark among a copy's categories (their names in order, outlook::Item::categoryNames):
    // the category the filing added to it. That is the mark of the folder the source lies in wherever
    // the copy carries it, else the copy's last category when it begins with "S:" (the filing adds
    // its mark last: a copy filed from a folder since renamed, or from another folder the source lay
    // in); none otherwise. Any other category, whatever its first letters, is the person's. The
    // source's folder is read only when the copy carries more than one category that begins with
    // "S:", or one that is not its last.
    static std::optional<QString> categoryMarkOn(const QStringList& copyCategories, outlook::Item& source);
    // Whether one of the comma-separated categories, without the spaces around it, is the category
    // exactly (letter case counts; the category itself is not trimmed).
    static bool categoryPresent(const QString& categories, const QString& category);
    // The categories with the category added after ", ", or alone when there were none; unchanged
    // when it is present.
    static QString withCategory(const QString& categories, const QString& category);
};

} // namespace qv
