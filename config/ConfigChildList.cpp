/*
 * Keeps entries in order and finds them by 1-based position or by key. The lookups come down to
 * positionOf, which folds the letter case and asks indexOf; that one searches the items in place
 * or, above 16 items, the hash of positions. Each change of the list updates the items first and
 * then has reindexFrom bring the hash into line, so the hash is either empty or holds one position
 * for every item. Position 0 means not found, and at and remove take it as no element.
 */
#include "config/ConfigChildList.h"

#include "config/ConfigText.h"
#include "platform/automation/VariantKind.h"

namespace qv {

ConfigChildList::EntryPtr ConfigChildList::at(qsizetype position) const
{
    return position >= 1 && position <= m_items.size() ? m_items.at(position - 1).entry : EntryPtr();
}

ConfigChildList::EntryPtr ConfigChildList::find(const QString& key) const
{
    return at(positionOf(key));
}

ConfigChildList::EntryPtr ConfigChildList::find(const QVariant& indexOrKey) const
{
    return at(positionOf(indexOrKey));
}

QString ConfigChildList::keyAt(qsizetype position) const
{
    return position >= 1 && position <= m_items.size() ? m_items.at(position - 1).key : QString();
}

qsizetype ConfigChildList::indexOf(const QString& foldedKey) const
{
    if (isIndexed()) {
        const auto it = m_positions.constFind(foldedKey);
        return it == m_positions.constEnd() ? -1 : *it;
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).foldedKey == foldedKey)
            return i;
    }
    return -1;
}

qsizetype ConfigChildList::positionOf(const QString& key) const
{
    return key.isEmpty() ? 0 : indexOf(folded(key)) + 1;
}

qsizetype ConfigChildList::positionOf(const QVariant& indexOrKey) const
{
    const VariantKind kind = kindOf(indexOrKey);
    if (kind == VariantKind::String)
        return positionOf(indexOrKey.toString());
    if (!ConfigText::isNumberKind(kind))
        return 0;
    const Converted<QVariant> number = VariantConversion::convert(indexOrKey, VariantKind::Long);
    if (!number)
        return 0;
    const qsizetype position = number.value.toInt();
    return position >= 1 && position <= m_items.size() ? position : 0;
}

qsizetype ConfigChildList::positionOfEntry(const ConfigEntry* entry) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).entry.get() == entry)
            return i + 1;
    }
    return 0;
}

bool ConfigChildList::canAdd(const QString& key, const QVariant& before, const QVariant& after) const
{
    if (key.isEmpty() || positionOf(key) != 0)
        return false;
    if (before.isValid() && after.isValid())
        return false;
    if (before.isValid() || after.isValid())
        return positionOf(before.isValid() ? before : after) != 0;
    return true;
}

bool ConfigChildList::add(const EntryPtr& entry, const QString& key, const QVariant& before, const QVariant& after)
{
    if (!before.isValid() && !after.isValid())
        return append(entry, key);
    if (!canAdd(key, before, after))
        return false;
    // The 1-based anchor is turned into a 0-based place for the insertion. Before position 3 gives
    // 2, so the new item becomes the third; after position 3 gives 3, so it becomes the fourth.
    qsizetype at = m_items.size();
    if (before.isValid())
        at = positionOf(before) - 1;
    else if (after.isValid())
        at = positionOf(after);
    m_items.insert(at, Item { key, folded(key), entry });
    reindexFrom(at);
    return true;
}

// At the end: the key folded and looked up once.
bool ConfigChildList::append(const EntryPtr& entry, const QString& key)
{
    if (key.isEmpty())
        return false;
    QString foldedKey = folded(key);
    if (indexOf(foldedKey) >= 0)
        return false;
    m_items.append(Item { key, std::move(foldedKey), entry });
    reindexFrom(m_items.size() - 1);
    return true;
}

void ConfigChildList::reserve(qsizetype count)
{
    m_items.reserve(count);
    if (count > s_indexedAbove)
        m_positions.reserve(count);
}

bool ConfigChildList::rekey(qsizetype position, const QString& newKey)
{
    if (position < 1 || position > m_items.size() || newKey.isEmpty())
        return false;
    // A key found at the very position being changed is no clash, so a key may be given again in
    // other letter case, such as Abc as ABC.
    const qsizetype taken = positionOf(newKey);
    if (taken != 0 && taken != position)
        return false;
    Item& item = m_items[position - 1];
    if (isIndexed())
        m_positions.remove(item.foldedKey);
    item.key = newKey;
    item.foldedKey = folded(newKey);
    if (isIndexed())
        m_positions.insert(item.foldedKey, position - 1);
    return true;
}

bool ConfigChildList::remove(qsizetype position)
{
    if (position < 1 || position > m_items.size())
        return false;
    // The removed key has to leave the hash here: reindexFrom only writes the positions of items
    // still in the list and would leave this key pointing at another item.
    if (isIndexed())
        m_positions.remove(m_items.at(position - 1).foldedKey);
    m_items.removeAt(position - 1);
    reindexFrom(position - 1);
    return true;
}

// The result is a list of its own, so a caller can loop over it while the child list changes.
QList<ConfigChildList::EntryPtr> ConfigChildList::values() const
{
    QList<EntryPtr> out;
    out.reserve(m_items.size());
    for (const Item& item : m_items)
        out.append(item.entry);
    return out;
}

void ConfigChildList::reindexFrom(qsizetype from)
{
    if (!isIndexed()) {
        m_positions.clear();
        return;
    }
    // An empty hash means that the list has just grown from 16 to 17 items, so all of them have to
    // be entered and not only those from the changed place on.
    if (m_positions.isEmpty())
        from = 0;
    for (qsizetype i = from; i < m_items.size(); ++i)
        m_positions.insert(m_items.at(i).foldedKey, i);
}

} // namespace qv
