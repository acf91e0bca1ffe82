#include "platform/automation/LateAnswers.h"

#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QObject>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcAutomation)

namespace qv {

LateAnswers::LateAnswers(qsizetype cap)
    : m_cap(std::max<qsizetype>(cap, 1))
{
}

LateAnswers::~LateAnswers() = default;

void LateAnswers::watch(const QDBusPendingCall& pending, Take take)
{
    while (count() >= m_cap)
        giveUpOldest();
    // A watcher of a call already answered tells so from the event loop all the same.
    auto& watcher = m_watchers.emplace_back(std::make_unique<QDBusPendingCallWatcher>(pending));
    QObject::connect(watcher.get(), &QDBusPendingCallWatcher::finished, watcher.get(),
        [this, take = std::move(take)](QDBusPendingCallWatcher* answered) {
            // Off the list before the answer is taken in: taking it may make calls that run out
            // their bound in turn. The watcher goes once its signal has returned.
            const auto it = std::find_if(m_watchers.begin(), m_watchers.end(),
                [answered](const auto& watched) { return watched.get() == answered; });
            if (it != m_watchers.end()) {
                it->release()->deleteLater();
                m_watchers.erase(it);
            }
            take(answered->reply());
        });
}

void LateAnswers::giveUpOldest()
{
    qCInfo(lcAutomation) << "more than" << m_cap
                         << "late answers awaited; the oldest is given up, and objects it may hand out stay counted";
    m_watchers.pop_front();
}

} // namespace qv
