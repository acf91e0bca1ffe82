/*
 * Reads and extends the attachment list that lives in the item itself. Each call first checks that
 * the item is alive, and the shared pointer keeps the item in memory as long as this object.
 */
#include "platform/outlook/Attachments.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Item.h"

#include <QFile>
#include <QFileInfo>

namespace qv::outlook {

Attachments::Attachments(const std::shared_ptr<Item>& item)
    : m_item(item)
{
}

int Attachments::count() const
{
    m_item->checkAlive();
    return int(m_item->m_attachments.size());
}

void Attachments::add(const QString& path)
{
    m_item->checkAlive();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot attach %1: %2").arg(path, file.errorString()));
    // Reached only once the file is open, so a failed open leaves the item unchanged and unmarked.
    m_item->m_attachments.append({ QFileInfo(path).fileName(), file.readAll() });
    m_item->markDirty();
}

QString Attachments::fileName(int index) const
{
    m_item->checkAlive();
    if (index < 1 || index > m_item->m_attachments.size())
        throw Error(QStringLiteral("No attachment at position %1").arg(index));
    return m_item->m_attachments.at(index - 1).fileName;
}

} // namespace qv::outlook
