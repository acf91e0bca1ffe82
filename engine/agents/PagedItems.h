#pragma once

#include "platform/outlook/Items.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace qv {

// The items of a long walk, read a page at a time in the order of their entry identifiers, so that
// the walk starts at once, a large folder is never held whole, and calls served between items wait
// for one page at most.
class PagedItems
{
public:
    PagedItems(std::shared_ptr<outlook::Items> items, QStringList entryIDs, int pageSize = 10);

    // The item of the next entry identifier, or nullptr when it left the collection since the
    // identifiers were taken.
    std::shared_ptr<outlook::Item> next();

private:
    void readPage();

    std::shared_ptr<outlook::Items> m_items;
    QStringList m_entryIDs;
    int m_pageSize;
    qsizetype m_position = 0;
    qsizetype m_pageEnd = 0;
    QHash<QString, std::shared_ptr<outlook::Item>> m_page;
};

} // namespace qv
