#include "platform/automation/AutomationObject.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/MemberDispatcher.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAutomation, "qv.automation")

namespace qv {

AutomationObject::AutomationObject(QObject* parent)
    : QObject(parent)
{
}

AutomationObject::~AutomationObject() = default;

QString AutomationObject::className() const
{
    if (!m_className.isEmpty())
        return m_className;
    const QString name = QString::fromLatin1(metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QVariant AutomationObject::invoke(const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged)
{
    switch (kind) {
    case InvokeKind::TypeName:
        return className();
    case InvokeKind::Advise:
        if (args.size() != 1)
            throw AutomationError::invalidCall();
        return advise(toHandle(args.first()));
    case InvokeKind::Unadvise:
        if (args.size() != 1)
            throw AutomationError::invalidCall();
        return unadvise(args.first().toInt());
    default:
        return MemberDispatcher::invoke(this, member, kind, args, argsChanged);
    }
}

int AutomationObject::advise(const ObjectHandle& sink)
{
    if (sink.isNull())
        throw AutomationError::objectNotSet();
    const int cookie = m_nextCookie++;
    m_sinks.append({ cookie, sink });
    return cookie;
}

bool AutomationObject::unadvise(int cookie)
{
    for (qsizetype i = 0; i < m_sinks.size(); ++i) {
        if (m_sinks.at(i).cookie == cookie) {
            m_sinks.removeAt(i);
            return true;
        }
    }
    return false;
}

void AutomationObject::raise(const QString& event, QVariantList& args)
{
    // A sink may disconnect itself or others, or end this object's last client reference,
    // while it handles the event: work on a copy and keep this object alive until the end.
    const auto keepAlive = weak_from_this().lock();
    const QList<Sink> sinks = m_sinks;
    for (const Sink& sink : sinks) {
        const bool stillConnected = std::any_of(m_sinks.cbegin(), m_sinks.cend(),
                                                [&](const Sink& s) { return s.cookie == sink.cookie; });
        if (!stillConnected)
            continue;
        try {
            sink.sink.invoke(event, InvokeKind::Method, args);
        } catch (const AutomationError& error) {
            switch (error.number()) {
            case AutomationError::MemberNotFound:
            case AutomationError::WrongArgumentCount:
                break; // the sink does not handle this event
            case AutomationError::CallFailed:
            case AutomationError::ServerUnavailable:
            case AutomationError::Disconnected:
                qCInfo(lcAutomation) << "dropping a sink whose process has gone:" << error.what();
                unadvise(sink.cookie);
                break;
            default:
                qCWarning(lcAutomation) << "event" << event << "failed in a sink:" << error.what();
            }
        }
    }
}

void AutomationObject::raise(const QString& event, const QVariantList& args)
{
    QVariantList copy = args;
    raise(event, copy);
}

} // namespace qv
