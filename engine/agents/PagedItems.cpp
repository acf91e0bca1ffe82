#include "engine/agents/PagedItems.h"

#include "platform/outlook/Item.h"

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
    if (m_position >= m_pageEnd)
        readPage();
    return m_page.take(m_entryIDs.at(m_position++));
}

void PagedItems::readPage()
{
    m_page.clear();
    m_pageEnd = qMin(m_position + m_pageSize, m_entryIDs.size());
    for (const std::shared_ptr<outlook::Item>& item : m_items->withEntryIDs(m_entryIDs.mid(m_position, m_pageEnd - m_position)))
        m_page.insert(item->entryID(), item);
}

} // namespace qv
