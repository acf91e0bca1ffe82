#pragma once

#include <QString>

#include <memory>

namespace qv::outlook {

class Item;

// Reads and writes the text of an item (its Body) and its subject. Attach an item first; the
// caller saves the item. Text written is read back unchanged.
class ItemText
{
public:
    void attach(const std::shared_ptr<Item>& item);
    QString text() const;
    void setText(const QString& text);
    QString subject() const;
    void setSubject(const QString& subject);

private:
    Item& item() const;

    std::shared_ptr<Item> m_item;
};

} // namespace qv::outlook
