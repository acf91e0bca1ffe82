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
//
// The same bound holds for the reads the engine answers: each waits on a hold for up to its call's
// bound before it is answered busy, so once a read has been answered busy (BusyAnswer notes it) and
// boundMs have passed since the step began, the step reads nothing more that may wait on a hold
// (spent()): what it has not read is not known now, and is read in a later step. A step whose reads
// meet no hold reads everything, however long that takes.
//
// A call made in a step shows the panel's busy look only past a second (PanelWait): the window is
// back within about the bound, and takes the input made meanwhile then.
//
// One opened inside another belongs to the same step of the person's: it keeps the outer one's clock.
class MailClientWait
{
public:
    // The longest the window's thread waits on holds in one step of the person's.
    static constexpr int boundMs = outlook::StoreLockWait::callWaitMs;

    MailClientWait();
    ~MailClientWait();
    MailClientWait(const MailClientWait&) = delete;
    MailClientWait& operator=(const MailClientWait&) = delete;

    // Whether a step is in hand on this thread.
    static bool inStep();
    // Whether the step in hand on this thread (the outermost one open) has met a hold and used up
    // its bound; false outside one.
    static bool spent();
    // A read of the step in hand was answered busy.
    static void metHold();

private:
    int leftMs() const;

    MailClientWait* m_outer;
    MailClientWait* m_step;
    QElapsedTimer m_since;
    bool m_metHold = false;
    outlook::StoreLockWait::Owner m_owner;
    QMetaObject::Connection m_personWaits;
};

} // namespace qv
