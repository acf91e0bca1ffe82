/*
 * Keeps the open explorers alive in a list. add() gives each one a weak link back to this list,
 * and forget() takes it out, which moves later positions down.
 */
#include "platform/outlook/Explorers.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Explorer.h"
#include "platform/outlook/WindowRelease.h"

namespace qv::outlook {

std::shared_ptr<Explorer> Explorers::item(int index) const
{
    if (index < 1 || index > m_explorers.size())
        throw Error(QStringLiteral("No explorer at position %1").arg(index));
    return m_explorers.at(index - 1);
}

std::shared_ptr<Explorer> Explorers::add(const std::shared_ptr<Folder>& folder, int displayMode)
{
    Q_UNUSED(displayMode)
    if (!folder)
        throw Error(QStringLiteral("An explorer needs a folder"));
    std::shared_ptr<Explorer> explorer(new Explorer(folder, weak_from_this()));
    m_explorers << explorer;
    return explorer;
}

void Explorers::closeAll()
{
    // Closing an explorer takes it out of m_explorers, so the loop walks a copy.
    const auto open = m_explorers;
    for (const auto& explorer : open)
        explorer->close();
}

void Explorers::forget(const Explorer* explorer)
{
    windowrelease::forget(m_explorers, explorer);
}

} // namespace qv::outlook
