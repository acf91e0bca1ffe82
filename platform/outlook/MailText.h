#pragma once

#include <QString>

#include <memory>

namespace qv::outlook {

class Item;

// Reads the text of a mail item: its body. A mail and an unchanged copy of it (archived by
// copy and move) read the same text; the copy's categories and user properties do not enter it.
class MailText
{
public:
    // Throws Error for an item that is not a "MailItem".
    void attach(const std::shared_ptr<Item>& mailItem);
    QString text() const;

private:
    std::shared_ptr<Item> m_item;
};

} // namespace qv::outlook
