/*
 * Gives Item the type name of a document, nothing more.
 */
#include "platform/outlook/DocumentItem.h"

namespace qv::outlook {

DocumentItem::DocumentItem()
    : Item(QStringLiteral("DocumentItem"))
{
}
} // namespace qv::outlook
