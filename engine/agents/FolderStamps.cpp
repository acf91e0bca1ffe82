/*
 * Reads a collection's stamps in pages that follow one another by position, adapting the page size
 * to the measured reading time. The optional end position must be fixed before the pages it is
 * meant to bound are read.
 */
#include "engine/agents/FolderStamps.h"

#include <QElapsedTimer>

#include <algorithm>

namespace qv {

FolderStamps::FolderStamps(std::shared_ptr<outlook::Items> items, int pageSize)
    : m_items(std::move(items))
    , m_largestPage(qMax(1, pageSize))
    , m_pageSize(qMin(m_largestPage, firstPage))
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
    QElapsedTimer reading;
    reading.start();
    QList<outlook::Items::Stamp> page = m_items->stampsAfter(m_position, m_pageSize, m_filterOfType);
    // Compared before the size is adapted below: a page shorter than asked for is the last one.
    if (page.size() < m_pageSize)
        m_ended = true;
    // The next page is sized to be read within the target at the pace this one was read.
    const qint64 tookMs = reading.elapsed();
    // A page of 8 that took 400 ms makes the next 8 * 100 / 400 = 2; one under 25 ms doubles it,
    // up to the largest page.
    if (tookMs > pageTargetMs)
        m_pageSize = int(qMax<qint64>(1, m_pageSize * pageTargetMs / tookMs));
    else if (tookMs < pageTargetMs / 4)
        m_pageSize = qMin(m_largestPage, m_pageSize * 2);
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
