#include "Inspectors.h"

#include "Error.h"
#include "Inspector.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace qv::outlook {

std::shared_ptr<Inspector> Inspectors::item(int index) const
{
    if (index < 1 || index > m_inspectors.size())
        throw Error(QStringLiteral("No inspector at position %1").arg(index));
    return m_inspectors.at(index - 1);
}

std::shared_ptr<Inspector> Inspectors::open(const std::shared_ptr<Item>& item)
{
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
    const auto open = m_inspectors;
    for (const auto& inspector : open)
        inspector->close(Inspector::Discard);
}

void Inspectors::forget(const Inspector* inspector)
{
    const auto found = std::find_if(m_inspectors.begin(), m_inspectors.end(),
        [inspector](const std::shared_ptr<Inspector>& e) { return e.get() == inspector; });
    if (found == m_inspectors.end())
        return;
    std::shared_ptr<Inspector> keep = *found;
    m_inspectors.erase(found);
    // Its window's close handler may be on the stack: release it from the event loop.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [keep] {});
}

} // namespace qv::outlook
