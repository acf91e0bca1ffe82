/*
 * Constructs the Item base with the literal "RemoteItem", adding no state.
 */
#include "platform/outlook/RemoteItem.h"

namespace qv::outlook {

RemoteItem::RemoteItem()
    : Item(QStringLiteral("RemoteItem"))
{
}
} // namespace qv::outlook
