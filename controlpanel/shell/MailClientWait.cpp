#include "controlpanel/shell/MailClientWait.h"

#include <algorithm>

namespace qv {

namespace {

    // Serves nothing between two tries: the window's thread is left as soon as the bound is out.
    outlook::StoreLockWait::Waiter boundedBy(std::function<std::optional<int>()> limitMs)
    {
        outlook::StoreLockWait::Waiter waiter;
        waiter.patience = 1;
        waiter.limitMs = std::move(limitMs);
        return waiter;
    }

} // namespace

MailClientWait::MailClientWait()
    : m_owner(boundedBy([this]() -> std::optional<int> { return leftMs(); }))
{
    m_since.start();
}

int MailClientWait::leftMs() const
{
    return int(std::max<qint64>(0, boundMs - m_since.elapsed()));
}

} // namespace qv
