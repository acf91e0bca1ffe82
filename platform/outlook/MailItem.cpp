/*
 * Gives typed access to the named properties of a mail and sends it by moving it to the Outbox.
 * The accessors convert what Item holds under each name, while recipients() and send() first check
 * that the item is still alive.
 */
#include "platform/outlook/MailItem.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Recipients.h"
#include "platform/outlook/Store.h"

namespace qv::outlook {

MailItem::MailItem()
    : Item(QStringLiteral("MailItem"))
{
}

QDateTime MailItem::receivedTime() const
{
    return property(QStringLiteral("ReceivedTime")).toDateTime();
}
void MailItem::setReceivedTime(const QDateTime& value)
{
    setProperty(QStringLiteral("ReceivedTime"), value);
}
int MailItem::flagStatus() const
{
    return property(QStringLiteral("FlagStatus")).toInt();
}
void MailItem::setFlagStatus(int value)
{
    setProperty(QStringLiteral("FlagStatus"), value);
}
QString MailItem::flagRequest() const
{
    return property(QStringLiteral("FlagRequest")).toString();
}
void MailItem::setFlagRequest(const QString& value)
{
    setProperty(QStringLiteral("FlagRequest"), value);
}
QDateTime MailItem::flagDueBy() const
{
    return property(QStringLiteral("FlagDueBy")).toDateTime();
}
void MailItem::setFlagDueBy(const QDateTime& value)
{
    setProperty(QStringLiteral("FlagDueBy"), value);
}
QString MailItem::senderName() const
{
    return property(QStringLiteral("SenderName")).toString();
}
void MailItem::setSenderName(const QString& value)
{
    setProperty(QStringLiteral("SenderName"), value);
}

std::shared_ptr<Recipients> MailItem::recipients()
{
    checkAlive();
    // Each call makes a new collection over this same mail; shared_from_this() needs the mail to
    // be owned by a shared_ptr already.
    return std::shared_ptr<Recipients>(new Recipients(shared_from_this()));
}

void MailItem::send()
{
    checkAlive();
    // Checked before the Outbox is looked up, so a mail without recipients stays where it is.
    if (recipients()->count() == 0)
        throw Error(QStringLiteral("The mail has no recipient"));
    // The store refers to its application weakly; the lock keeps the application alive until the
    // move is done. A mail without a store ends in the same error.
    const auto application = store() ? store()->application().lock() : nullptr;
    if (!application)
        throw Error(QStringLiteral("The mail belongs to no running application"));
    const auto outbox = application->session()->getDefaultFolder(NameSpace::FolderOutbox);
    move(outbox);
}

} // namespace qv::outlook
