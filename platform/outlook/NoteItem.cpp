/*
 * Names the item type "NoteItem" and adds nothing else to Item.
 */
#include "platform/outlook/NoteItem.h"

namespace qv::outlook {

NoteItem::NoteItem()
    : Item(QStringLiteral("NoteItem"))
{
}
} // namespace qv::outlook
