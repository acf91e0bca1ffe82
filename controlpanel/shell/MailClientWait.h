#pragma once

#include "platform/outlook/StoreLockWait.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace qv {

// While one lives, what the window's thread reads of the mail client's own files waits for the
// mail client's lock at most boundMs in all, however many statements it runs: past that a statement
// fails as busy (BusyAnswer::is), and the window, which serves no input meanwhile, answers again at once.
// The mail client holds its mailbox for a moment while it writes, or for as long as it is busy with
// it; the person is then told that it is busy, not kept waiting behind it.
//
// The bound counts the time the window keeps the person waiting: while a modal dialog that the step
// opened waits for the person's input (a folder picker, a question), the window answers, and the
// bound starts afresh once the thread is back at work, so that a lock met after a slow choice is
// waited for like one met at once.
class MailClientWait
{
public:
    // The longest the window's thread waits for the mail client in one step of the person's.
    static constexpr int boundMs = outlook::StoreLockWait::callWaitMs;

    MailClientWait();
    ~MailClientWait();
    MailClientWait(const MailClientWait&) = delete;
    MailClientWait& operator=(const MailClientWait&) = delete;

private:
    int leftMs() const;

    QElapsedTimer m_since;
    outlook::StoreLockWait::Owner m_owner;
    QMetaObject::Connection m_personWaits;
};

} // namespace qv
