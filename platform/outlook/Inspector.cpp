#include "Inspector.h"

#include "Error.h"
#include "Inspectors.h"
#include "Item.h"

namespace qv::outlook {

Inspector::Inspector(const std::shared_ptr<Item>& item, const std::weak_ptr<Inspectors>& owner)
    : m_item(item)
    , m_owner(owner)
{
}

void Inspector::close(int saveMode)
{
    if (m_closed)
        return;
    if (saveMode != Save && saveMode != Discard && saveMode != PromptForSave)
        throw Error(QStringLiteral("Unknown save mode %1").arg(saveMode));
    if (saveMode != Discard && m_item->isDirty())
        m_item->save();
    m_closed = true;
    Q_EMIT closing();
    if (auto owner = m_owner.lock())
        owner->forget(this);
}

} // namespace qv::outlook
