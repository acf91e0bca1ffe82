#pragma once

#include <QString>

#include <memory>

namespace qv::outlook {

class Item;

// An item's file attachments. add() reads the file at once (a missing or unreadable file throws
// Error); the attachment is stored with the item on its next save, copy or move.
class Attachments
{
public:
    int count() const;
    void add(const QString& path);
    // 1-based.
    QString fileName(int index) const;

private:
    friend class Item;
    explicit Attachments(const std::shared_ptr<Item>& item);

    std::shared_ptr<Item> m_item;
};

} // namespace qv::outlook
