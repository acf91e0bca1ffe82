#include "controlpanel/shell/MailClientWait.h"

#include "platform/automation/AutomationBus.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>

namespace qv {

namespace {

    // The innermost one open on the thread.
    thread_local MailClientWait* t_innermost = nullptr;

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
    : m_outer(t_innermost)
    , m_step(m_outer ? m_outer->m_step : this)
    , m_owner(boundedBy([this]() -> std::optional<int> { return leftMs(); }))
{
    m_since.start();
    // The thread waits for events under a modal window: the person is served there, and what the
    // step does once the window is answered is a step of its own. A call's wait for its answer
    // serves the person no input, and stays part of the step.
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (events && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_personWaits = QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (QGuiApplication::modalWindow() && !AutomationBus::waitingOnCall())
                m_step->m_since.start();
        });
    }
    t_innermost = this;
}

MailClientWait::~MailClientWait()
{
    QObject::disconnect(m_personWaits);
    t_innermost = m_outer;
}

int MailClientWait::leftMs() const
{
    return int(std::max<qint64>(0, boundMs - m_step->m_since.elapsed()));
}

bool MailClientWait::inStep()
{
    return t_innermost != nullptr;
}

bool MailClientWait::spent()
{
    return t_innermost && t_innermost->m_step->m_metHold && t_innermost->leftMs() == 0;
}

void MailClientWait::metHold()
{
    if (t_innermost)
        t_innermost->m_step->m_metHold = true;
}

} // namespace qv
