#pragma once

#include "interfaces/EngineTypes.h"

#include <QtGlobal>
#include <set>
#include <utility>

namespace qv {

// A store's mail search list: entries ordered by received time, a new entry before those of the
// same time. Each entry takes its place without moving the others, in whatever order entries
// arrive, and the entries of one received time are reached without reading the rest.
class SearchList
{
public:
    // Orders by received time only; compares an entry with a bare time too.
    struct ByReceivedTime
    {
        using is_transparent = void;
        bool operator()(const SearchItem& left, const SearchItem& right) const
        {
            return left.ReceivedTime < right.ReceivedTime;
        }
        bool operator()(const SearchItem& left, AutomationDate right) const { return left.ReceivedTime < right; }
        bool operator()(AutomationDate left, const SearchItem& right) const { return left < right.ReceivedTime; }
    };
    using Entries = std::multiset<SearchItem, ByReceivedTime>;
    using const_iterator = Entries::const_iterator;

    void insert(const SearchItem& entry);
    // The entries received at that time, in list order.
    std::pair<const_iterator, const_iterator> receivedAt(AutomationDate receivedTime) const;
    // Removes the first entry of that time with the entry's subject and identifier; false when
    // none matched.
    bool remove(const SearchItem& entry);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const SearchItem& first() const { return *m_entries.begin(); }
    const SearchItem& last() const { return *m_entries.rbegin(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    Entries m_entries;
};

} // namespace qv
