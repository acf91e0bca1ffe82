/*
 * Makes the mail client's application and namespace on demand and keeps them until release(). A
 * failed attempt leaves nothing cached, so a later call tries again, but a busy mailbox is
 * remembered briefly and answered from memory. requiredNameSpace() turns a missing session into an
 * exception.
 */
#include "engine/core/OutlookSession.h"

#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"

#include <utility>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Stowlet"));
} // namespace

std::shared_ptr<outlook::Application> OutlookSession::application()
{
    s_trap.run("Outlook", [&] {
        if (!m_application)
            m_application = outlook::Application::create();
    });
    return m_application;
}

std::shared_ptr<outlook::NameSpace> OutlookSession::nameSpace()
{
    if (m_nameSpace)
        return m_nameSpace;
    if (m_busy && !m_busySince.hasExpired(busyMemoryMs)) {
        if (ErrorTrap::PassOn::passesOn(*m_busy))
            throw *m_busy;
        return nullptr;
    }
    m_busy.reset();
    try {
        const auto made = application();
        if (!made)
            throw AutomationError::objectNotSet();
        m_nameSpace = made->getNamespace(QStringLiteral("MAPI"));
        m_busyLogged = false;
    } catch (const std::exception& failure) {
        // A failure that is to be passed on leaves before the hold is remembered or logged.
        if (ErrorTrap::PassOn::passesOn(failure))
            throw;
        const auto* store = dynamic_cast<const outlook::Error*>(&failure);
        if (store && store->isBusy()) {
            m_busy = *store;
            m_busySince.start();
            // Only the first busy failure of a hold falls through to the log; the flag is cleared
            // once a namespace is made.
            if (std::exchange(m_busyLogged, true))
                return nullptr;
        }
        s_trap.logFailure("NameSpace", failure);
    }
    return m_nameSpace;
}

std::shared_ptr<outlook::NameSpace> OutlookSession::requiredNameSpace()
{
    if (std::shared_ptr<outlook::NameSpace> session = nameSpace())
        return session;
    // Each new attempt clears m_busy first, so a value here belongs to the latest failure.
    if (m_busy)
        throw Busy(*m_busy);
    throw AutomationError::objectNotSet();
}

void OutlookSession::release()
{
    m_application.reset();
    m_nameSpace.reset();
}

} // namespace qv
