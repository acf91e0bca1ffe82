#include "interfaces/ProgramStart.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProgramStart, "qv.interfaces.start")

namespace qv {

AttachResult ProgramStart::attach(const QString& component)
{
    // The store's Dummy comes first: it starts that server before anything else is asked of it,
    // whatever becomes of the error log, and is let go once the root is held.
    ObjectHandle dummy;
    if (!ConfigClient::isAttached()) {
        try {
            dummy = ObjectHandle::create(QString::fromLatin1(ConfigClient::serverProgram), QStringLiteral("Dummy"));
        } catch (const std::exception& e) {
            qCWarning(lcProgramStart) << "cannot start the configuration server:" << e.what();
        }
    }
    if (const AttachResult errorLog = ErrorLogClient::ensureAttached(); !errorLog) {
        qCWarning(lcProgramStart) << component << "has no error log:" << errorLog.reason();
        return errorLog;
    }
    ErrorLogClient::noteStart(component);
    if (ConfigClient::isAttached())
        return {};
    const AttachResult config = ConfigClient::attach();
    if (!config)
        qCWarning(lcProgramStart) << component << "has no configuration:" << config.reason();
    return config;
}

QString ProgramStart::failureMessage(const AttachResult& result, const QString& prefix)
{
    switch (result.failedServer()) {
    case AttachResult::Server::ErrorLog:
        return prefix + QStringLiteral("Unrecoverable Error - Unable to attach to Error Log");
    case AttachResult::Server::Config:
        return prefix + QStringLiteral("Unrecoverable Error - Unable to attach to Config");
    case AttachResult::Server::Engine:
    case AttachResult::Server::None:
        break;
    }
    return {};
}

} // namespace qv
