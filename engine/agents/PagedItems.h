#pragma once

#include "platform/outlook/Items.h"

#include <QHash>
#include <QStringList>

#include <deque>
#include <memory>

namespace qv::outlook {
class Store;
} // namespace qv::outlook

namespace qv {

// The items of a long walk, read a page at a time in the order of their entry identifiers, so that
// the walk starts at once, a large folder is never held whole, and calls served between items wait
// for one page at most. Pages may be read ahead of the walk (while the walk waits anyway); a page
// read ahead is used as read only while no other connection has committed to its file since, and
// is read again otherwise.
class PagedItems
{
public:
    PagedItems(std::shared_ptr<outlook::Items> items, QStringList entryIDs, int pageSize = 10);

    // The item of the next entry identifier, or nullptr when it left the collection since the
    // identifiers were taken.
    std::shared_ptr<outlook::Item> next();
    // Reads the next page that is not read yet, from the items' store file; false when every page
    // is read.
    bool readAhead(const std::shared_ptr<outlook::Store>& store);
    // How many items are read ahead of the walk.
    qsizetype readAheadCount() const;

private:
    using Page = QHash<QString, std::shared_ptr<outlook::Item>>;
    struct AheadPage
    {
        Page items;
        qsizetype end = 0;
        qint64 version = 0;
    };
    void readPage();
    Page read(qsizetype from, qsizetype to) const;

    std::shared_ptr<outlook::Items> m_items;
    QStringList m_entryIDs;
    int m_pageSize;
    qsizetype m_position = 0;
    qsizetype m_pageEnd = 0;
    Page m_page;
    std::deque<AheadPage> m_ahead;
    std::shared_ptr<outlook::Store> m_aheadStore;
};

} // namespace qv
