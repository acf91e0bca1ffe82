#include "interfaces/ProgramStart.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/MessageBox.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProgramStart, "qv.interfaces.start")

namespace qv {

ProgramStart::Result ProgramStart::attach(const QString& component)
{
    if (!ErrorLogClient::isAttached()) {
        QString reason;
        if (!ErrorLogClient::attach(&reason)) {
            qCWarning(lcProgramStart) << component << "has no error log:" << reason;
            return Result::NoErrorLog;
        }
    }
    ErrorLogClient::noteStart(component);
    if (!ConfigClient::isAttached()) {
        QString reason;
        if (ConfigClient::attach(&reason) == ConfigClient::AttachResult::NoConfig) {
            qCWarning(lcProgramStart) << component << "has no configuration:" << reason;
            return Result::NoConfig;
        }
    }
    return Result::Attached;
}

QString ProgramStart::failureMessage(Result result, const QString& prefix)
{
    switch (result) {
    case Result::NoErrorLog:
        return prefix + QStringLiteral("Unrecoverable Error - Unable to attach to Error Log");
    case Result::NoConfig:
        return prefix + QStringLiteral("Unrecoverable Error - Unable to attach to Config");
    case Result::Attached:
        break;
    }
    return {};
}

bool ProgramStart::attachOrShowFailure(const QString& component, const QString& prefix)
{
    const Result result = attach(component);
    if (result == Result::Attached)
        return true;
    MessageBox::show(failureMessage(result, prefix));
    return false;
}

} // namespace qv
