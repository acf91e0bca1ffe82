#pragma once

#include <QString>
#include <exception>
#include <memory>

namespace qv {

// A failed automation call, as the caller sees it: a run-time error number, the source that
// raised it and its description. Local and remote calls throw it alike.
class AutomationError : public std::exception
{
public:
    // Run-time error numbers the layer raises itself.
    enum Number : qint32 {
        InvalidCall = 5,
        Overflow = 6,
        // A value far larger than any member takes.
        OutOfMemory = 7,
        TypeMismatch = 13,
        PathFileAccess = 75,
        ObjectNotSet = 91,
        CannotCreate = 429,
        MemberNotFound = 438,
        WrongArgumentCount = 450,
        // The peer went away or the bus failed mid-call; negative like the platform's own codes.
        CallFailed = -2147023170,
        ServerUnavailable = -2147023174,
        // The object is no longer served by its process.
        Disconnected = -2147417848,
        // A failure inside the callee that carried no number of its own.
        AutomationFailure = 440,
    };

    AutomationError(qint32 number, QString description, QString source = QString());

    // One constructor per run-time error the system raises itself, with its fixed text.
    static AutomationError invalidCall();
    static AutomationError overflow();
    static AutomationError typeMismatch();
    // "Path/File access error", followed by ": " and the detail when there is one.
    static AutomationError pathFileAccess(const QString& detail = QString());
    static AutomationError objectNotSet();
    static AutomationError cannotCreate();
    // A failure as the automation error it stands for: its own number when it carries one (a
    // layout's overflow, say), or error 440 for one that carried none (a standard exception).
    static AutomationError fromFailure(const std::exception& failure);

    qint32 number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    qint32 m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

// An object reference a routine cannot do without: AutomationError 91 when it is not set.
template <typename T> T& requireObject(const std::shared_ptr<T>& object)
{
    if (!object)
        throw AutomationError::objectNotSet();
    return *object;
}

// The object a non-owning link reaches: AutomationError 91 when it has gone or was never set.
template <typename T> std::shared_ptr<T> requireLinked(const std::weak_ptr<T>& link)
{
    std::shared_ptr<T> object = link.lock();
    if (!object)
        throw AutomationError::objectNotSet();
    return object;
}

} // namespace qv
