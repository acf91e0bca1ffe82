#pragma once

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QtGlobal>
#include <functional>
#include <list>
#include <memory>

class QDBusPendingCallWatcher;

namespace qv {

// The answers of calls no longer waited for (past their bound, or abandoned), watched until they
// come so that what they hand out is taken in. A late answer may come long after, or never: at
// most `cap` are watched at once, so that a peer stalled under many calls does not make them pile
// up. Past the cap the oldest is given up, with a developer-log line: the objects its answer may
// hand out then stay counted for this process until it ends.
class LateAnswers
{
public:
    static constexpr qsizetype defaultCap = 256;
    // Given the answer as it comes (an error answer too), from the event loop.
    using Take = std::function<void(const QDBusMessage&)>;

    explicit LateAnswers(qsizetype cap = defaultCap);
    ~LateAnswers();
    LateAnswers(const LateAnswers&) = delete;
    LateAnswers& operator=(const LateAnswers&) = delete;

    void watch(const QDBusPendingCall& pending, Take take);
    // The answers watched now.
    qsizetype count() const { return qsizetype(m_watchers.size()); }

private:
    void giveUpOldest();

    qsizetype m_cap;
    std::list<std::unique_ptr<QDBusPendingCallWatcher>> m_watchers; // oldest first
};

} // namespace qv
