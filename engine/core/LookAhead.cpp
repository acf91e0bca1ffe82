/*
 * Records a step's items by address, and what each store read for them under the store's key.
 */
#include "engine/core/LookAhead.h"

namespace qv {

LookAhead::LookAhead(const QList<ItemPtr>& items)
    : m_items(items)
{
    for (const ItemPtr& item : items)
        m_held.insert(item.get());
}

const LookAhead::Read* LookAhead::read(const QString& storeKey) const
{
    const auto kept = m_read.constFind(storeKey);
    // Points into the hash, so a later keep may invalidate it.
    return kept == m_read.cend() ? nullptr : &*kept;
}

void LookAhead::keep(const QString& storeKey, Read read)
{
    // Collected before the move below empties the argument.
    for (const QList<ItemPtr>& items : std::as_const(read)) {
        for (const ItemPtr& item : items)
            m_readItems.insert(item.get());
    }
    m_read.insert(storeKey, std::move(read));
}

} // namespace qv
