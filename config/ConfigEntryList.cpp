/*
 * Answers automation calls straight from the shared child list, which must not be null, and hands
 * children out as handles.
 */
#include "config/ConfigEntryList.h"

#include "config/ConfigEntry.h"

namespace qv {

ConfigEntryList::ConfigEntryList(std::shared_ptr<ConfigChildList> list)
    : m_list(std::move(list))
{
    setClassName(QStringLiteral("Collection"));
}

int ConfigEntryList::Count() const
{
    return int(m_list->count());
}

ObjectHandle ConfigEntryList::Item(const QVariant& indexOrKey) const
{
    const auto entry = m_list->find(indexOrKey);
    return entry ? entry->handle() : ObjectHandle();
}

// The result is a snapshot: children added later show up in Count and Item, but not in it.
QVariantList ConfigEntryList::Items() const
{
    QVariantList out;
    out.reserve(m_list->count());
    for (const auto& entry : m_list->values())
        out.append(toVariant(entry->handle()));
    return out;
}

} // namespace qv
