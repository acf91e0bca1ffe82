#include "engine/core/OutlookSession.h"

#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"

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
    s_trap.run("NameSpace", [&] {
        if (!m_nameSpace) {
            const auto made = application();
            if (!made)
                throw AutomationError::objectNotSet();
            m_nameSpace = made->getNamespace(QStringLiteral("MAPI"));
        }
    });
    return m_nameSpace;
}

void OutlookSession::release()
{
    m_application.reset();
    m_nameSpace.reset();
}

} // namespace qv
