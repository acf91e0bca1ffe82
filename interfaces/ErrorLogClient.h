#pragma once

#include "interfaces/AttachResult.h"
#include "platform/automation/ObjectHandle.h"

#include <QString>
#include <functional>

namespace qv {

class AutomationError;

// A program's attachment to the shared error log, and the system's trap-and-log convention.
//
// The three server attachments (ErrorLogClient, ConfigClient, EngineClient) have one shape:
// attach() reaches the server (AttachResult), attachTo(object, connector) takes in-process
// objects in tests, detach() lets go, isAttached(), connector() and the object handed out.
//
// Each program attaches once when it starts (ensureAttached) and keeps the error log's one Error
// object for its whole run. Routines report through log() (their own message, number 0) or logFailure() (a
// run-time failure: logged with its description and number when the number is above 0, or when it is
// one of the bus's own negative numbers, a server that did not answer or has gone; other negative
// numbers are cleared with a line in the developer log).
// While no error log is attached, reports go to the developer log only. Reporting never throws.
//
// An error log that does not answer holds a program up once, for one call bound (CallBound). From
// then on, until it answers again, reports are written to the developer log (the program's
// standard error) and kept, up to 10,000, to be sent in their order as soon as it answers; past
// that they are counted, and the error log is told the count. The report whose call ran out its
// bound reaches the error log when it runs again.
class ErrorLogClient
{
public:
    static constexpr const char* serverProgram = "QVErrorLog";

    // Creates an ErrorConnector in the error log server and takes its Error.
    static AttachResult attach();
    // Attaches unless this process is attached: the one way programs and servers attach. A failure
    // goes to the developer log as well.
    static AttachResult ensureAttached();
    // Test hook: how ensureAttached() reaches the error log (default: attach()).
    static void setAttacher(std::function<AttachResult()> attacher);
    // Attaches to a given Error object (an in-process one in tests).
    static void attachTo(const ObjectHandle& errorObject, const ObjectHandle& connector = {});
    // Drops the references, so that the error log can end.
    static void detach();
    // Detaches once no counted object (ClassRegistration) of this process lives any more, on the
    // event loop right after the last one has ended, so that what ends last still counts off and
    // notes its stop. At once when none lives; a later attach cancels it.
    static void detachWhenUnused();
    static bool isAttached();
    static ObjectHandle errorObject();
    static ObjectHandle connector();

    // While one lives, reports are kept in this process and sent in their order when the last one
    // ends: for work that must serve no incoming call, as a report's call does while it waits.
    class Deferral
    {
    public:
        Deferral();
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;
        // Drops the reports kept since this one began: what they told of (a step that failed and
        // is done again) did not happen in the end.
        void discard();

    private:
        qsizetype m_from = 0;
    };

    // While one lives, reports are sent as they are made, whatever deferral is open further out: a
    // call served from inside a deferred step (between the tries of a wait) reports for itself,
    // and its reports are neither held for the step nor dropped with it.
    class Undeferred
    {
    public:
        Undeferred();
        ~Undeferred();
        Undeferred(const Undeferred&) = delete;
        Undeferred& operator=(const Undeferred&) = delete;

    private:
        int m_outerDeferrals = 0;
        qsizetype m_outerFrom = 0;
    };

    static void log(const QString& component, const QString& module, const QString& routine, const QString& description,
        qint32 number = 0, const QString& errorType = QString());
    static void logFailure(
        const QString& component, const QString& module, const QString& routine, const AutomationError& failure);
    // Whether a negative number is the bus's own: the callee did not answer, has gone or no longer
    // serves the object.
    static bool isBusFailure(qint32 number);
    static void logFailure(
        const QString& component, const QString& module, const QString& routine, const std::exception& failure);
    static void noteStart(const QString& component);
    static void noteStop(const QString& component);
    static void initialize(const QString& className, const QString& owner);
    static void terminate(const QString& className, const QString& owner);
};

// Counts one live instance of a class with the error log for as long as it lives; a member of
// every class the system counts.
class ClassRegistration
{
public:
    ClassRegistration(QString className, QString owner);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    QString m_className;
    QString m_owner;
};

} // namespace qv
