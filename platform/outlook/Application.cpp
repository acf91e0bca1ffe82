/*
 * Hands out the session and the window collections of one application and shuts them down
 * together. The collections exist from create() on, while the session opens on first use and is
 * then kept. The accessors go through checkRunning(), so they throw once quit() has run.
 */
#include "platform/outlook/Application.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Explorers.h"
#include "platform/outlook/Inspectors.h"
#include "platform/outlook/NameSpace.h"

namespace qv::outlook {

std::shared_ptr<Application> Application::create()
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<Application> application(new Application);
    application->m_explorers = std::shared_ptr<Explorers>(new Explorers);
    application->m_inspectors = std::shared_ptr<Inspectors>(new Inspectors);
    return application;
}

// Releasing the application closes nothing: the session goes with its last reference, and each
// store with the last folder, item or collection that holds it.
Application::~Application() = default;

void Application::checkRunning() const
{
    if (m_quit)
        throw Error(QStringLiteral("The application has quit"));
}

std::shared_ptr<NameSpace> Application::getNamespace(const QString& type)
{
    if (type.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("Unknown namespace type %1").arg(type));
    return session();
}

std::shared_ptr<NameSpace> Application::session()
{
    checkRunning();
    // The session gets a weak reference, so the two do not keep each other alive.
    if (!m_session)
        m_session = NameSpace::open(weak_from_this());
    return m_session;
}

std::shared_ptr<Explorers> Application::explorers()
{
    checkRunning();
    return m_explorers;
}

std::shared_ptr<Inspectors> Application::inspectors()
{
    checkRunning();
    return m_inspectors;
}

void Application::quit()
{
    if (m_quit)
        return;
    // Windows close before the session they show. m_quit is set last, so checkRunning() still
    // passes while they close.
    m_inspectors->closeAll();
    m_explorers->closeAll();
    if (m_session)
        m_session->close();
    m_quit = true;
}

} // namespace qv::outlook
