/*
 * Reads and changes a mail's recipients straight in the item's "To" text, where the addresses are
 * joined by "; ". No list is kept here, so several objects on one item see the same recipients.
 */
#include "platform/outlook/Recipients.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Item.h"

namespace qv::outlook {

namespace {
    QStringList addresses(const Item& item)
    {
        const QString to = item.property(QStringLiteral("To")).toString();
        // Splitting an empty text would give one empty entry, and count() would be 1 instead of 0.
        return to.isEmpty() ? QStringList() : to.split(QStringLiteral("; "));
    }
} // namespace

Recipients::Recipients(const std::shared_ptr<Item>& item)
    : m_item(item)
{
}

int Recipients::count() const
{
    return int(addresses(*m_item).size());
}

void Recipients::add(const QString& address)
{
    const QString trimmed = address.trimmed();
    // A semicolon inside an address would split it in two on the next read.
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(';')))
        throw Error(QStringLiteral("Not a recipient address: %1").arg(address));
    QStringList list = addresses(*m_item);
    list << trimmed;
    m_item->setProperty(QStringLiteral("To"), list.join(QStringLiteral("; ")));
}

QString Recipients::item(int index) const
{
    const QStringList list = addresses(*m_item);
    if (index < 1 || index > list.size())
        throw Error(QStringLiteral("No recipient at position %1").arg(index));
    return list.at(index - 1);
}

} // namespace qv::outlook
