#include "interfaces/ErrorLogClient.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

Q_LOGGING_CATEGORY(lcErrorLogClient, "qv.interfaces.errorlog")

namespace qv {

namespace {

    // A report made while the error log did not answer, kept to be sent once it does.
    struct HeldReport
    {
        QString member;
        QVariantList args;
        bool posted = false;
    };

    // The reports kept at most; later ones go to the developer log only, and are counted.
    constexpr qsizetype heldReportsLimit = 10000;

    struct Attachment
    {
        ObjectHandle connector;
        ObjectHandle error;
        bool detachWhenUnused = false;
        std::function<AttachResult()> attacher;
        QList<HeldReport> held;
        qint64 notKept = 0;
        QString notKeptComponent;
        bool sendingHeld = false;
        bool watchingAnswers = false;
        int deferrals = 0;
        QList<HeldReport> deferred;
        // Where the reports of the deferrals opened inside the innermost Undeferred begin: those
        // before belong to deferrals further out.
        qsizetype undeferredFrom = 0;
    };

    // Counted objects of this process that are alive.
    int s_liveRegistrations = 0;

    Attachment& attachment()
    {
        static Attachment s_attachment;
        return s_attachment;
    }

    // The process of the attached error log while it does not answer: a call to it went past its
    // bound and it has not answered since.
    bool errorLogSilent(const ObjectHandle& error)
    {
        const AutomationBus* bus = AutomationBus::existingInstance();
        return bus && error.remote() && bus->isSilent(error.remote()->owner());
    }

    void sendReport(const ObjectHandle& error, const HeldReport& report)
    {
        if (report.posted) {
            error.post(report.member, report.args);
            return;
        }
        try {
            error.call(report.member, report.args);
        } catch (const std::exception& e) {
            qCWarning(lcErrorLogClient).noquote()
                << "the error log did not take" << report.member << report.args << ":" << e.what();
        }
    }

    void sendHeld();

    // Keeps a report while the error log does not answer, and writes it to the developer log (the
    // program's standard error) at once. Past the limit it is counted only.
    void hold(HeldReport report)
    {
        Attachment& state = attachment();
        if (state.held.size() >= heldReportsLimit) {
            qCWarning(lcErrorLogClient).noquote()
                << "the error log does not answer; not kept:" << report.member << report.args;
            ++state.notKept;
            state.notKeptComponent = report.args.value(0).toString();
            return;
        }
        qCWarning(lcErrorLogClient).noquote()
            << "the error log does not answer; kept until it does:" << report.member << report.args;
        state.held.append(std::move(report));
    }

    // Sends the kept reports from the event loop, never from inside the routine that reports (which
    // may be a destructor).
    void sendHeldSoon()
    {
        if (QCoreApplication::instance())
            QTimer::singleShot(0, QCoreApplication::instance(), sendHeld);
    }

    // Sends the kept reports in their order once the error log answers again, then tells it how
    // many could not be kept.
    void sendHeld()
    {
        Attachment& state = attachment();
        if (state.sendingHeld)
            return;
        state.sendingHeld = true;
        const auto sent = qScopeGuard([&state] { state.sendingHeld = false; });
        while (!state.held.isEmpty()) {
            const ObjectHandle error = state.error;
            if (error.isNull())
                return;
            if (errorLogSilent(error))
                return;
            sendReport(error, state.held.takeFirst());
        }
        if (state.notKept > 0 && !state.error.isNull()) {
            const QString text = QStringLiteral("%1 reports were not written to the error log while it did not answer; "
                                                "the program's standard error holds them")
                                     .arg(state.notKept);
            state.notKept = 0;
            sendReport(state.error,
                { QStringLiteral("Log"),
                    { state.notKeptComponent, QStringLiteral("ErrorLogClient"), QStringLiteral("Log"), text,
                        QVariant::fromValue(qint16(0)) } });
        }
    }

    // Sends what was kept as soon as the error log answers again.
    void watchForAnswers()
    {
        Attachment& state = attachment();
        AutomationBus* bus = AutomationBus::existingInstance();
        if (state.watchingAnswers || !bus)
            return;
        state.watchingAnswers = true;
        QObject::connect(bus, &AutomationBus::answersAgain, bus, [](const QString&) { sendHeldSoon(); });
    }

    // Sends a report to the attached Error, or keeps it while the error log does not answer; a
    // failure of the call itself goes to the developer log.
    void report(const char* member, const QVariantList& args, bool posted)
    {
        Attachment& state = attachment();
        const ObjectHandle error = state.error;
        if (error.isNull()) {
            if (posted)
                qCDebug(lcErrorLogClient).noquote() << member << args;
            else
                qCInfo(lcErrorLogClient).noquote() << member << args;
            return;
        }
        HeldReport next { QString::fromLatin1(member), args, posted };
        if (state.deferrals > 0) {
            state.deferred.append(std::move(next));
            return;
        }
        // After the reports kept before it, in order; none waits on an error log that does not answer.
        const bool silent = errorLogSilent(error);
        if (silent || !state.held.isEmpty()) {
            hold(std::move(next));
            watchForAnswers();
            if (!silent)
                sendHeldSoon();
            return;
        }
        sendReport(error, next);
    }

    void callError(const char* member, const QVariantList& args)
    {
        report(member, args, false);
    }

    void postError(const char* member, const QVariantList& args)
    {
        report(member, args, true);
    }

} // namespace

ErrorLogClient::Deferral::Deferral()
    : m_from(attachment().deferred.size())
{
    ++attachment().deferrals;
}

void ErrorLogClient::Deferral::discard()
{
    QList<HeldReport>& deferred = attachment().deferred;
    if (deferred.size() > m_from)
        deferred.remove(m_from, deferred.size() - m_from);
}

ErrorLogClient::Deferral::~Deferral()
{
    Attachment& state = attachment();
    if (--state.deferrals > 0)
        return;
    const QList<HeldReport> deferred = state.deferred.mid(state.undeferredFrom);
    state.deferred.remove(state.undeferredFrom, deferred.size());
    for (const HeldReport& each : deferred)
        report(qPrintable(each.member), each.args, each.posted);
}

ErrorLogClient::Undeferred::Undeferred()
    : m_outerDeferrals(std::exchange(attachment().deferrals, 0))
    , m_outerFrom(std::exchange(attachment().undeferredFrom, attachment().deferred.size()))
{
}

ErrorLogClient::Undeferred::~Undeferred()
{
    Attachment& state = attachment();
    state.deferrals = m_outerDeferrals;
    state.undeferredFrom = m_outerFrom;
}

AttachResult ErrorLogClient::attach()
{
    try {
        ObjectHandle connector
            = ObjectHandle::create(QString::fromLatin1(serverProgram), QStringLiteral("ErrorConnector"));
        ObjectHandle error = toHandle(connector.get(QStringLiteral("Error")));
        if (error.isNull())
            return AttachResult::failed(
                AttachResult::Server::ErrorLog, QStringLiteral("The error log gave no Error object"));
        attachTo(error, connector);
        return {};
    } catch (const std::exception& e) {
        return AttachResult::failed(AttachResult::Server::ErrorLog, QString::fromLocal8Bit(e.what()));
    }
}

AttachResult ErrorLogClient::ensureAttached()
{
    if (isAttached())
        return {};
    const AttachResult result = attachment().attacher ? attachment().attacher() : attach();
    if (!result)
        qCWarning(lcErrorLogClient) << "cannot attach to the error log:" << result.reason();
    return result;
}

void ErrorLogClient::setAttacher(std::function<AttachResult()> attacher)
{
    attachment().attacher = std::move(attacher);
}

void ErrorLogClient::attachTo(const ObjectHandle& errorObject, const ObjectHandle& connector)
{
    // The test hook stays; everything else is this attachment's own.
    attachment().connector = connector;
    attachment().error = errorObject;
    attachment().detachWhenUnused = false;
}

void ErrorLogClient::detach()
{
    attachTo(ObjectHandle(), ObjectHandle());
}

void ErrorLogClient::detachWhenUnused()
{
    if (s_liveRegistrations <= 0) {
        detach();
        return;
    }
    attachment().detachWhenUnused = true;
}

bool ErrorLogClient::isAttached()
{
    return !attachment().error.isNull();
}

ObjectHandle ErrorLogClient::errorObject()
{
    return attachment().error;
}

ObjectHandle ErrorLogClient::connector()
{
    return attachment().connector;
}

void ErrorLogClient::log(const QString& component, const QString& module, const QString& routine,
    const QString& description, qint32 number, const QString& errorType)
{
    // The error log takes a 16-bit number; a larger one is kept in the text rather than lost.
    QString text = description;
    if (number > std::numeric_limits<qint16>::max() || number < std::numeric_limits<qint16>::min()) {
        text = QStringLiteral("%1 (%2)").arg(description).arg(number);
        number = 0;
    }
    QVariantList args { component, module, routine, text, QVariant::fromValue(qint16(number)) };
    if (!errorType.isEmpty())
        args.append(errorType);
    callError("Log", args);
}

bool ErrorLogClient::isBusFailure(qint32 number)
{
    return number == AutomationError::CallFailed || number == AutomationError::ServerUnavailable
        || number == AutomationError::Disconnected;
}

void ErrorLogClient::logFailure(
    const QString& component, const QString& module, const QString& routine, const AutomationError& failure)
{
    // Failures that arrive as negative automation codes are cleared without a log line, but those
    // of the bus itself: a server that did not answer, has gone or no longer serves the object is
    // a failure the person must be able to find in the log.
    if (failure.number() > 0 || isBusFailure(failure.number()))
        log(component, module, routine, failure.description(), failure.number());
    else
        qCInfo(lcErrorLogClient).noquote() << component << module << routine << "cleared:" << failure.what();
}

void ErrorLogClient::logFailure(
    const QString& component, const QString& module, const QString& routine, const std::exception& failure)
{
    logFailure(component, module, routine, AutomationError::fromFailure(failure));
}

void ErrorLogClient::noteStart(const QString& component)
{
    callError("NoteStart", { component });
}

void ErrorLogClient::noteStop(const QString& component)
{
    callError("NoteStop", { component });
}

// Counting calls are posted: no routine waits on them, and they stay in order with this
// process's later calls, so a leak report asked for afterwards sees them.
void ErrorLogClient::initialize(const QString& className, const QString& owner)
{
    postError("Initialize", { className, owner });
}

void ErrorLogClient::terminate(const QString& className, const QString& owner)
{
    postError("Terminate", { className, owner });
}

ClassRegistration::ClassRegistration(QString className, QString owner)
    : m_className(std::move(className))
    , m_owner(std::move(owner))
{
    ++s_liveRegistrations;
    ErrorLogClient::initialize(m_className, m_owner);
}

ClassRegistration::~ClassRegistration()
{
    ErrorLogClient::terminate(m_className, m_owner);
    if (--s_liveRegistrations > 0 || !attachment().detachWhenUnused)
        return;
    // The object that ends may still note its stop after this: let go from the event loop.
    const auto detachIfUnused = [] {
        if (s_liveRegistrations <= 0 && attachment().detachWhenUnused)
            ErrorLogClient::detach();
    };
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), detachIfUnused);
    else
        detachIfUnused();
}

} // namespace qv
