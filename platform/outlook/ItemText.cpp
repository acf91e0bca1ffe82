/*
 * Forwards text and subject calls to one shared Item and keeps no copy of either.
 */
#include "platform/outlook/ItemText.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Item.h"

namespace qv::outlook {

void ItemText::attach(const std::shared_ptr<Item>& item)
{
    // Checked before the assignment, so a failed attach keeps the earlier item.
    if (!item)
        throw Error(QStringLiteral("ItemText needs an item"));
    m_item = item;
}

Item& ItemText::item() const
{
    if (!m_item)
        throw Error(QStringLiteral("No item is attached"));
    // The reference is borrowed: a later attach() can release the item behind it.
    return *m_item;
}

QString ItemText::text() const
{
    return item().body();
}
void ItemText::setText(const QString& text)
{
    item().setBody(text);
}
QString ItemText::subject() const
{
    return item().subject();
}
void ItemText::setSubject(const QString& subject)
{
    item().setSubject(subject);
}

} // namespace qv::outlook
