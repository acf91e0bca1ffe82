#include "interfaces/ProgramSkeleton.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/ProgramStart.h"
#include "interfaces/ReleaseSettling.h"
#include "platform/desktop/MessageBox.h"

#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcProgramSkeleton, "qv.interfaces.skeleton")

namespace qv {

namespace {

    // How long an ending program waits for the configuration's server to take in its releases.
    constexpr int settleTimeoutMs = 10000;

} // namespace

ProgramSkeleton::ProgramSkeleton(QString component, QString module)
    : m_trap(std::move(component), std::move(module))
{
}

ProgramSkeleton::~ProgramSkeleton()
{
    // A program that ends without having unloaded still notes its stop and lets the servers go;
    // its own objects may be gone by now, so its unload routine is not run.
    m_unloadRoutine = nullptr;
    if (m_loadResult && !m_unloaded)
        runUnload();
}

ConfigSection ProgramSkeleton::section() const
{
    return ConfigSection(m_trap, QStringLiteral("Componants.") + component());
}

ProgramSkeleton::LoadResult ProgramSkeleton::load(const std::function<void()>& loadRoutine)
{
    if (m_loadResult)
        return *m_loadResult;
    const AttachResult attached = ProgramStart::attach(component());
    if (!attached) {
        // The program never started: what was reached is let go without a stop note.
        m_loadResult = LoadResult::NotAttached;
        MessageBox::show(ProgramStart::failureMessage(attached, m_failurePrefix));
        ConfigClient::detach();
        ErrorLogClient::detach();
        m_unloaded = true;
        return *m_loadResult;
    }
    m_loadResult = LoadResult::Failed;
    try {
        m_loadFailure = seedSection();
        if (!m_loadFailure.isEmpty()) {
            m_trap.log(m_loadRoutine, m_loadFailure);
            return *m_loadResult;
        }
        if (loadRoutine)
            loadRoutine();
        m_loadResult = LoadResult::Loaded;
    } catch (const std::exception& failure) {
        m_trap.logFailure(m_loadRoutine, failure);
        m_loadFailure = QString::fromUtf8(failure.what());
    }
    return *m_loadResult;
}

QString ProgramSkeleton::seedSection() const
{
    if (m_bootFileName.isEmpty())
        return {};
    switch (ConfigClient::seedSection(component(), m_bootFileName, m_bootFolder)) {
    case ConfigClient::SeedResult::Present:
        // A section seeded by an earlier boot file gets the entries shipped since; the section
        // stands without the file.
        ConfigClient::completeSection(component(), m_bootFileName, m_bootFolder);
        return {};
    case ConfigClient::SeedResult::Seeded:
        return {};
    case ConfigClient::SeedResult::NotOpened:
        return QStringLiteral("Unable to Open Boot Config");
    case ConfigClient::SeedResult::NotAttached:
        return QStringLiteral("Unable to attach Boot Config");
    }
    return QStringLiteral("Unable to attach Boot Config");
}

FormLayoutMetrics ProgramSkeleton::readLayoutMetrics() const
{
    return FormLayoutMetrics::read(ConfigSection(m_trap, FormLayoutMetrics::section));
}

void ProgramSkeleton::unload()
{
    if (m_unloaded || !m_loadResult)
        return;
    if (m_eventDepth > 0) {
        m_unloadPending = true;
        return;
    }
    runUnload();
}

void ProgramSkeleton::runUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_unloadPending = false;
    if (m_unloadRoutine) {
        try {
            m_unloadRoutine();
        } catch (const std::exception& failure) {
            qCInfo(lcProgramSkeleton) << component() << "unloading:" << failure.what();
        }
    }
    // Everything held goes before the stop is noted, and the configuration's server has ended
    // what it let go of: the error log's report of what is still alive then names nothing of this
    // program's.
    const QString configServer = ReleaseSettling::ownerOf(ConfigClient::connector());
    ConfigClient::detach();
    ReleaseSettling::settle(configServer, settleTimeoutMs);
    ErrorLogClient::noteStop(component());
    ErrorLogClient::detach();
}

ProgramSkeleton::EventScope::EventScope(ProgramSkeleton& skeleton)
    : m_skeleton(skeleton)
{
    ++m_skeleton.m_eventDepth;
}

ProgramSkeleton::EventScope::~EventScope()
{
    m_skeleton.leaveEvent();
}

void ProgramSkeleton::leaveEvent()
{
    if (--m_eventDepth > 0 || !m_unloadPending)
        return;
    // The handler is still on the stack and its raiser waits for it: the unload runs from the
    // event loop, once the event has returned.
    QMetaObject::invokeMethod(&m_context, [this] { runUnload(); }, Qt::QueuedConnection);
}

} // namespace qv
