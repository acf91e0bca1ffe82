#include "engine/stores/SearchList.h"

namespace qv {

void SearchList::insert(const SearchItem& entry)
{
    // The hint is the first entry of the same time or later: the new one goes right before it.
    m_entries.insert(m_entries.lower_bound(entry.ReceivedTime), entry);
}

std::pair<SearchList::const_iterator, SearchList::const_iterator> SearchList::receivedAt(
    AutomationDate receivedTime) const
{
    return m_entries.equal_range(receivedTime);
}

bool SearchList::remove(const SearchItem& entry)
{
    const auto [first, last] = receivedAt(entry.ReceivedTime);
    for (auto candidate = first; candidate != last; ++candidate) {
        if (candidate->Subject == entry.Subject && candidate->EntryID == entry.EntryID) {
            m_entries.erase(candidate);
            return true;
        }
    }
    return false;
}

} // namespace qv
