#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
} // namespace qv::outlook

namespace qv {

// A period store's structure record: a post item in the store's root folder, under the subject
// the engine's boot configuration names, that ties the file to the period's span and the archive's
// reference date. The values read are as the record holds them.
class PeriodStructure
{
public:
    QVariant referenceDate;
    QVariant firstEntry;
    QVariant lastEntry;

    // The subject of every record, from the engine's boot configuration; there is no default.
    static QString subject();
    // The record of a root folder: the first post item with the structure subject; null when none.
    static std::shared_ptr<outlook::Item> item(const std::shared_ptr<outlook::Folder>& root);
    // The values of the root folder's record; none when it has no record or the record holds none.
    static std::optional<PeriodStructure> read(const std::shared_ptr<outlook::Folder>& root);
    // Saves a new record in the root folder, then deletes the earlier ones, so that the store is
    // never left without one; false (logged, the earlier records kept) when it cannot be saved.
    static bool write(const std::shared_ptr<outlook::Folder>& root, const QString& subject, AutomationDate first,
        AutomationDate last, AutomationDate referenceDate, const QString& folderFormat);
};

} // namespace qv
