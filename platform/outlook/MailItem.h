#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

class Recipients;

// A mail message. send() needs at least one recipient and puts the mail into the mailbox's Outbox; this reference then
// follows it there.
class MailItem : public Item
{
public:
    MailItem();
    QDateTime receivedTime() const;
    void setReceivedTime(const QDateTime& value);
    int flagStatus() const;
    void setFlagStatus(int value);
    QString flagRequest() const;
    void setFlagRequest(const QString& value);
    QDateTime flagDueBy() const;
    void setFlagDueBy(const QDateTime& value);
    QString senderName() const;
    void setSenderName(const QString& value);
    std::shared_ptr<Recipients> recipients();
    void send();
};

} // namespace qv::outlook
