#pragma once

#include "platform/outlook/Items.h"

#include <QHash>
#include <QList>

#include <optional>

#include <memory>

namespace qv {

// The stamps of a collection (Items::Stamp), read a page at a time as a walk reaches them, so that
// nothing between two items of the walk grows with the folder's size. A page that took long to
// read (a slow disk, a file another program reads meanwhile) makes the next ones smaller, so that
// the walk, which serves calls between its items, never stands still long for one page.
class FolderStamps
{
public:
    // The longest a page is meant to take; the first page's size, the pace not known yet.
    static constexpr qint64 pageTargetMs = 100;
    static constexpr int firstPage = 8;

    explicit FolderStamps(std::shared_ptr<outlook::Items> items, int pageSize = 200);

    // Ends the walk at the last item present now: what reaches the folder during the walk is left
    // for the next one.
    void endAtPresentLast();
    // The next page begins after the item at that position (0: at the first item).
    void startAfter(qint64 position) { m_position = position; }
    // Marks each stamp with whether its item passes the filter of its type (Items::Stamp::passes).
    void setFilterOfType(QHash<QString, outlook::Filter> filterOfType) { m_filterOfType = std::move(filterOfType); }
    // The next page in the order the items reached the folder; empty at the end.
    QList<outlook::Items::Stamp> nextPage();

private:
    std::shared_ptr<outlook::Items> m_items;
    int m_largestPage;
    int m_pageSize;
    qint64 m_position = 0;
    std::optional<qint64> m_last;
    QHash<QString, outlook::Filter> m_filterOfType;
    bool m_ended = false;
};

} // namespace qv
