#include "interfaces/ErrorLogClient.h"

#include "platform/automation/AutomationError.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcErrorLogClient, "qv.interfaces.errorlog")

namespace qv {

namespace {

struct Attachment
{
    ObjectHandle connector;
    ObjectHandle error;
    bool detachWhenUnused = false;
    std::function<AttachResult()> attacher;
};

// Counted objects of this process that are alive.
int s_liveRegistrations = 0;

Attachment& attachment()
{
    static Attachment s_attachment;
    return s_attachment;
}

// Calls a member of the attached Error; a failure of the call itself goes to the developer log.
void callError(const char* member, const QVariantList& args)
{
    const ObjectHandle error = attachment().error;
    if (error.isNull()) {
        qCInfo(lcErrorLogClient).noquote() << member << args;
        return;
    }
    try {
        error.call(QString::fromLatin1(member), args);
    } catch (const std::exception& e) {
        qCWarning(lcErrorLogClient).noquote() << "the error log did not take" << member << args << ":" << e.what();
    }
}

void postError(const char* member, const QVariantList& args)
{
    const ObjectHandle error = attachment().error;
    if (error.isNull()) {
        qCDebug(lcErrorLogClient).noquote() << member << args;
        return;
    }
    error.post(QString::fromLatin1(member), args);
}

} // namespace

AttachResult ErrorLogClient::attach()
{
    try {
        ObjectHandle connector = ObjectHandle::create(QString::fromLatin1(serverProgram), QStringLiteral("ErrorConnector"));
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
    QVariantList args{ component, module, routine, text, QVariant::fromValue(qint16(number)) };
    if (!errorType.isEmpty())
        args.append(errorType);
    callError("Log", args);
}

void ErrorLogClient::logFailure(const QString& component, const QString& module, const QString& routine,
                                const AutomationError& failure)
{
    // Failures that arrive as negative automation codes are cleared without a log line.
    if (failure.number() > 0)
        log(component, module, routine, failure.description(), failure.number());
    else
        qCInfo(lcErrorLogClient).noquote() << component << module << routine << "cleared:" << failure.what();
}

void ErrorLogClient::logFailure(const QString& component, const QString& module, const QString& routine,
                                const std::exception& failure)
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
