#pragma once

#include <QString>
#include <optional>

namespace qv {

// The import under way in this process. While a scope lives, every copy that an import puts into a
// store records the import and the item it was made of (its entry identifier), in the store's own
// file and in the same write as the copy; an item whose copy the store already holds for the same
// import is not copied again. So an import started again after any stop, the engine or the whole
// session killed included, archives each item once, whatever the configuration kept of its progress.
// An import outside a scope (an automation client's own call) records nothing and looks up nothing.
class ImportMark
{
public:
    // The import is named by what tells it from a later import of the same folder (the time it was
    // scheduled for).
    explicit ImportMark(const QString& import);
    ~ImportMark();
    ImportMark(const ImportMark&) = delete;
    ImportMark& operator=(const ImportMark&) = delete;

    // The mark a copy of the item with that entry identifier carries for the import under way;
    // none outside a scope.
    static std::optional<QString> current(const QString& entryID);

private:
    std::optional<QString> m_outer;
    static inline std::optional<QString> s_import;
};

} // namespace qv
