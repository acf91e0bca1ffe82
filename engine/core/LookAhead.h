#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

// The items a run is about to look up the archived copies of, one step of its walk at a time, so
// that a store asked about one of them reads what it holds for all of them in one query, and
// answers the others from what it read. It lasts the step only: the step serves no calls between
// its look-ups, so what a store read is what it holds.
class LookAhead
{
public:
    using ItemPtr = std::shared_ptr<outlook::Item>;
    // What a store read for the step: its candidates by the key it looks them up by.
    using Read = QHash<QString, QList<ItemPtr>>;

    explicit LookAhead(const QList<ItemPtr>& items);

    const QList<ItemPtr>& items() const { return m_items; }
    // Whether the item is one of the step's (the same object).
    bool holds(const ItemPtr& item) const { return m_held.contains(item.get()); }
    // What the store under the key read for the step; none when it has not read yet.
    const Read* read(const QString& storeKey) const;
    void keep(const QString& storeKey, Read read);
    // Whether a store read the item for the step (as its file holds it now).
    bool wasRead(const ItemPtr& item) const { return m_readItems.contains(item.get()); }

private:
    QList<ItemPtr> m_items;
    QSet<const outlook::Item*> m_held;
    QHash<QString, Read> m_read;
    QSet<const outlook::Item*> m_readItems;
};

} // namespace qv
