#include "engine/agents/PagedItems.h"

#include "platform/outlook/Item.h"
#include "platform/outlook/Store.h"

namespace qv {

PagedItems::PagedItems(std::shared_ptr<outlook::Items> items, QStringList entryIDs, int pageSize)
    : m_items(std::move(items))
    , m_entryIDs(std::move(entryIDs))
    , m_pageSize(qMax(1, pageSize))
{
}

std::shared_ptr<outlook::Item> PagedItems::next()
{
    if (m_position >= m_entryIDs.size())
        return nullptr;
    if (m_position >= m_pageEnd) {
        // A page read ahead stands while no other program has written the file since; when one
        // has, every page read ahead is read again as the walk reaches it.
        if (!m_ahead.empty() && m_ahead.front().version == m_aheadStore->dataVersion()) {
            m_page = std::move(m_ahead.front().items);
            m_pageEnd = m_ahead.front().end;
            m_ahead.pop_front();
        } else {
            m_ahead.clear();
            readPage();
        }
    }
    return m_page.take(m_entryIDs.at(m_position++));
}

bool PagedItems::readAhead(const std::shared_ptr<outlook::Store>& store)
{
    const qsizetype from = m_ahead.empty() ? std::max(m_pageEnd, m_position) : m_ahead.back().end;
    if (from >= m_entryIDs.size())
        return false;
    const qsizetype to = qMin(from + m_pageSize, m_entryIDs.size());
    m_aheadStore = store;
    // The version first: a commit made while the page is read counts as made after it.
    const qint64 version = store->dataVersion();
    m_ahead.push_back({ read(from, to), to, version });
    return true;
}

qsizetype PagedItems::readAheadCount() const
{
    return m_ahead.empty() ? 0 : m_ahead.back().end - std::max(m_pageEnd, m_position);
}

void PagedItems::readPage()
{
    m_pageEnd = qMin(m_position + m_pageSize, m_entryIDs.size());
    m_page = read(m_position, m_pageEnd);
}

PagedItems::Page PagedItems::read(qsizetype from, qsizetype to) const
{
    Page page;
    for (const std::shared_ptr<outlook::Item>& item : m_items->withEntryIDs(m_entryIDs.mid(from, to - from)))
        page.insert(item->entryID(), item);
    return page;
}

} // namespace qv
