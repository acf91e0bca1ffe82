#pragma once

#include <QMap>
#include <QString>
#include <initializer_list>

namespace qv::test {

// True while a service of that name is on the session bus.
bool busServiceRunning(const QString& name);

// True once the process has ended: gone, or a zombie its parent has not reaped yet.
bool processEnded(uint pid);

// Expects each named service to leave the bus within the wait (an expectation per service).
void expectServicesEnd(std::initializer_list<const char*> names, int waitMsecs = 60000);

// Sets variables of the environment that the bus gives the servers it starts from now on; an empty
// value is as good as none to the programs. Fails the test when the bus refuses.
void setServerEnvironment(const QMap<QString, QString>& variables);

} // namespace qv::test
