/*
 * Hands out the body of one attached mail, read from the item at each call. attach() must succeed
 * before text() is called.
 */
#include "platform/outlook/MailText.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Item.h"

namespace qv::outlook {

void MailText::attach(const std::shared_ptr<Item>& mailItem)
{
    if (!mailItem || mailItem->typeName() != QLatin1String("MailItem"))
        throw Error(QStringLiteral("MailText needs a MailItem"));
    m_item = mailItem;
}

QString MailText::text() const
{
    if (!m_item)
        throw Error(QStringLiteral("No mail item is attached"));
    return m_item->body();
}

} // namespace qv::outlook
