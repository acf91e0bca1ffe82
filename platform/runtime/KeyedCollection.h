#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace qv {

// An ordered collection of values reached by position (from 1) or by key. Keys are optional per
// element, unique among the keyed elements and compared with the sensitivity chosen at
// construction. Positions follow the order of the elements, so they shift as elements come and go.
// Lookups walk the elements: the collections of this system hold tens of elements, not thousands.
template <typename T> class KeyedCollection
{
public:
    explicit KeyedCollection(Qt::CaseSensitivity keySensitivity = Qt::CaseInsensitive)
        : m_sensitivity(keySensitivity)
    {
    }

    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    Qt::CaseSensitivity keySensitivity() const { return m_sensitivity; }

    // Adds the value under the key (none when empty): at the end, or before or after the element
    // named by an anchor, a 1-based position (a number) or a key (a text). Nothing is added, and the
    // result is false, when the key is taken, an anchor names no element, or both anchors are given.
    bool add(T value, const QString& key = {}, const QVariant& before = {}, const QVariant& after = {})
    {
        if (!key.isEmpty() && positionOf(key) != 0)
            return false;
        if (before.isValid() && after.isValid())
            return false;
        qsizetype at = m_entries.size();
        if (before.isValid() || after.isValid()) {
            const qsizetype anchor = positionOf(before.isValid() ? before : after);
            if (anchor == 0)
                return false;
            at = before.isValid() ? anchor - 1 : anchor;
        }
        m_entries.insert(at, Entry { key, std::move(value) });
        return true;
    }

    // The element at a 1-based position or under a key; null when there is none.
    T* find(qsizetype position) { return valid(position) ? &m_entries[position - 1].value : nullptr; }
    const T* find(qsizetype position) const { return valid(position) ? &m_entries[position - 1].value : nullptr; }
    T* find(const QString& key) { return find(positionOf(key)); }
    const T* find(const QString& key) const { return find(positionOf(key)); }
    // A number is a position, a text a key.
    T* find(const QVariant& indexOrKey) { return find(positionOf(indexOrKey)); }
    const T* find(const QVariant& indexOrKey) const { return find(positionOf(indexOrKey)); }

    bool contains(const QString& key) const { return positionOf(key) != 0; }
    QString keyAt(qsizetype position) const { return valid(position) ? m_entries[position - 1].key : QString(); }

    // The 1-based position of the element under the key, or named by a position or key; 0 when none.
    qsizetype positionOf(const QString& key) const
    {
        if (key.isEmpty())
            return 0;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].key.compare(key, m_sensitivity) == 0)
                return i + 1;
        }
        return 0;
    }
    qsizetype positionOf(const QVariant& indexOrKey) const
    {
        if (indexOrKey.metaType().id() == QMetaType::QString)
            return positionOf(indexOrKey.toString());
        bool isNumber = false;
        const double number = indexOrKey.toDouble(&isNumber);
        if (!isNumber || number != qint64(number) || !valid(qsizetype(number)))
            return 0;
        return qsizetype(number);
    }

    bool remove(qsizetype position)
    {
        if (!valid(position))
            return false;
        m_entries.removeAt(position - 1);
        return true;
    }
    bool remove(const QString& key) { return remove(positionOf(key)); }
    void clear() { m_entries.clear(); }

    // The values in order.
    QList<T> values() const
    {
        QList<T> out;
        out.reserve(m_entries.size());
        for (const Entry& entry : m_entries)
            out.append(entry.value);
        return out;
    }

private:
    struct Entry
    {
        QString key;
        T value;
    };

    bool valid(qsizetype position) const { return position >= 1 && position <= m_entries.size(); }

    QList<Entry> m_entries;
    Qt::CaseSensitivity m_sensitivity;
};

} // namespace qv
