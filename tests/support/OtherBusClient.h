#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>
#include <QVariant>

namespace qv::test {

// Another client of the private bus, in the test's process: a connection of its own, as gdbus or
// dbus-send would make, with no automation layer. Its calls to the engine's root go through the
// connector's well-known path; each is sent at once, in order behind what was sent before, and is
// answered while the test's event loop runs, so that the test keeps serving the bus meanwhile.
class OtherBusClient
{
public:
    OtherBusClient();
    ~OtherBusClient();
    OtherBusClient(const OtherBusClient&) = delete;
    OtherBusClient& operator=(const OtherBusClient&) = delete;

    // Assigns a property of the engine's root (put_<property>), waiting for the answer at most
    // answerMs; the answer is to be taken with answered().
    QDBusPendingCall letEngine(const QString& property, const QVariant& value, int answerMs = 120000);
    // Calls a method of the engine's root without arguments (Shutdown, Begin) the same way.
    QDBusPendingCall callEngine(const QString& method, int answerMs = 120000);
    // Calls a method of an object below the engine's root, reached by reading its properties in
    // turn (History, say), with the class's interface, the same way.
    QDBusPendingCall callBelowEngine(
        const QString& below, const QString& className, const QString& method, int answerMs = 120000);
    // Reads a property of the engine's root: its value, or an invalid one when the read failed.
    QVariant engine(const QString& property);
    // Waits for the call's answer as long as waitMs; true when it is answered without an error.
    static bool answered(const QDBusPendingCall& call, int waitMs);

private:
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace qv::test
