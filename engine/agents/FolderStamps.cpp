#include "engine/agents/FolderStamps.h"

#include <algorithm>

namespace qv {

FolderStamps::FolderStamps(std::shared_ptr<outlook::Items> items, int pageSize)
    : m_items(std::move(items))
    , m_pageSize(qMax(1, pageSize))
{
}

void FolderStamps::endAtPresentLast()
{
    m_last = m_items->lastPosition();
}

QList<outlook::Items::Stamp> FolderStamps::nextPage()
{
    if (m_ended)
        return {};
    QList<outlook::Items::Stamp> page = m_items->stampsAfter(m_position, m_pageSize, m_filterOfType);
    if (page.size() < m_pageSize)
        m_ended = true;
    if (m_last) {
        const auto past = std::find_if(page.begin(), page.end(), [&](const auto& stamp) { return stamp.position > *m_last; });
        if (past != page.end()) {
            page.erase(past, page.end());
            m_ended = true;
        }
    }
    if (!page.isEmpty())
        m_position = page.last().position;
    return page;
}

} // namespace qv
