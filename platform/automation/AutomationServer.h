#pragma once

#include "platform/automation/AutomationBus.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>

namespace qv {

// The frame of a server program: it takes the program's bus name, makes the classes that clients
// create by name, and ends the process when no client holds any of its objects any more or when
// its bus goes away. A server that nobody asks for within the start grace ends as well. Work that
// must end first (a run under way) keeps it, name and all, until the work is over.
class AutomationServer : public QObject
{
    Q_OBJECT
public:
    explicit AutomationServer(QString program, QObject* parent = nullptr);

    const QString& program() const { return m_program; }

    template<typename T> void registerClass(const QString& className)
    {
        registerClass(className, [] { return std::make_shared<T>(); });
    }
    void registerClass(const QString& className, AutomationBus::Factory factory);

    // Takes the bus name. False, with the reason, when the bus or the name cannot be had.
    bool start(QString* error = nullptr);

    void setStartGrace(int milliseconds) { m_startGrace.setInterval(milliseconds); }
    // While it reports true, the server does not end even with no object held; recheckIdle() is
    // to be called once that work has ended.
    void setWorkUnderWay(std::function<bool()> underWay) { m_workUnderWay = std::move(underWay); }
    // Checks again, from the event loop, whether the server should end.
    void recheckIdle();
    // Ends the server as its bus's going does (the name given up, then finished()) when the process
    // gets SIGTERM, SIGINT or SIGHUP, as at the end of a session, instead of dying on the spot: the
    // program's main then ends in order after the application's loop.
    void endOnTerminationSignals();

Q_SIGNALS:
    // The process should end now (the application quits on it unless told otherwise).
    void finished();

private:
    void checkIdle();
    void checkBus();
    void endOnSignal();

    QString m_program;
    QTimer m_startGrace;
    QTimer m_busCheck;
    std::function<bool()> m_workUnderWay;
    bool m_served = false;
    QSocketNotifier* m_signalNotifier = nullptr;
};

} // namespace qv
