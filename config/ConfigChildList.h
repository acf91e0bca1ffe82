#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace qv {

class ConfigEntry;

// The ordered child list of a configuration entry: entries reached by 1-based position or by key,
// keys unique without regard to letter case. The keys of a long list are indexed, so a walk through
// a large tree costs one hash lookup per level; a short list, as most are, is searched in place,
// which is as quick and spares each list an index of its own. A key may differ from its entry's
// name (a rename changes the key first).
class ConfigChildList
{
public:
    using EntryPtr = std::shared_ptr<ConfigEntry>;

    qsizetype count() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }

    // The entry at a position (1-based) or under a key; null when there is none.
    EntryPtr at(qsizetype position) const;
    EntryPtr find(const QString& key) const;
    // A number is a position, a text a key.
    EntryPtr find(const QVariant& indexOrKey) const;
    QString keyAt(qsizetype position) const;

    // 1-based position of the key, or of the element a position or key names; 0 when none.
    qsizetype positionOf(const QString& key) const;
    qsizetype positionOf(const QVariant& indexOrKey) const;
    qsizetype positionOfEntry(const ConfigEntry* entry) const;

    // True when add() would take the key with these anchors: the key is not empty and free, at
    // most one anchor is given and it names an element.
    bool canAdd(const QString& key, const QVariant& before = {}, const QVariant& after = {}) const;
    // Adds under the key, at the end or before/after an anchor; false (nothing added) when
    // canAdd() is false.
    bool add(const EntryPtr& entry, const QString& key, const QVariant& before = {}, const QVariant& after = {});
    // Room for this many elements, so that a list filled at once is not grown step by step.
    void reserve(qsizetype count);
    // Gives the element at a position a new free key; its position stays.
    bool rekey(qsizetype position, const QString& newKey);
    bool remove(qsizetype position);

    QList<EntryPtr> values() const;

private:
    // Lists longer than this keep an index of their keys.
    static constexpr qsizetype s_indexedAbove = 16;

    static QString folded(const QString& key) { return key.toCaseFolded(); }
    bool isIndexed() const { return m_items.size() > s_indexedAbove; }
    // 0-based position of a folded key; -1 when none.
    qsizetype indexOf(const QString& foldedKey) const;
    bool append(const EntryPtr& entry, const QString& key);
    // Brings the index up to date from a position on, makes it when the list has grown long and
    // drops it when the list has become short.
    void reindexFrom(qsizetype from);

    struct Item
    {
        QString key;
        QString foldedKey;
        EntryPtr entry;
    };
    QList<Item> m_items;
    QHash<QString, qsizetype> m_positions; // folded key -> 0-based position, for long lists
};

} // namespace qv
