/*
 * Keeps the list of open inspectors, one for each displayed item object, and holds a share of each
 * until its close() calls back into forget().
 */
#include "platform/outlook/Inspectors.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Inspector.h"
#include "platform/outlook/WindowRelease.h"

namespace qv::outlook {

std::shared_ptr<Inspector> Inspectors::item(int index) const
{
    if (index < 1 || index > m_inspectors.size())
        throw Error(QStringLiteral("No inspector at position %1").arg(index));
    return m_inspectors.at(index - 1);
}

std::shared_ptr<Inspector> Inspectors::open(const std::shared_ptr<Item>& item)
{
    // Items are matched by object, so two Item objects read from the same row get an inspector
    // each.
    for (const auto& inspector : std::as_const(m_inspectors)) {
        if (inspector->currentItem() == item)
            return inspector;
    }
    std::shared_ptr<Inspector> inspector(new Inspector(item, weak_from_this()));
    m_inspectors << inspector;
    inspector->show();
    return inspector;
}

void Inspectors::closeAll()
{
    // Each close() comes back through forget(), which works on m_inspectors, so the loop runs over
    // a copy.
    const auto open = m_inspectors;
    for (const auto& inspector : open)
        inspector->close(Inspector::Discard);
}

void Inspectors::forget(const Inspector* inspector)
{
    windowrelease::forget(m_inspectors, inspector);
}

} // namespace qv::outlook
