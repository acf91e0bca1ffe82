#pragma once

#include <QString>

#include <memory>

namespace qv::outlook {

class Item;

// The recipients of a mail, as address texts. They are kept with the mail ("To").
class Recipients
{
public:
    int count() const;
    void add(const QString& address);
    // 1-based.
    QString item(int index) const;

private:
    friend class MailItem;
    explicit Recipients(const std::shared_ptr<Item>& item);

    std::shared_ptr<Item> m_item;
};

} // namespace qv::outlook
