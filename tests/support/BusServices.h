#pragma once

#include <QString>
#include <initializer_list>

namespace qv::test {

// True while a service of that name is on the session bus.
bool busServiceRunning(const QString& name);

// Expects each named service to leave the bus within the wait (an expectation per service).
void expectServicesEnd(std::initializer_list<const char*> names, int waitMsecs = 60000);

} // namespace qv::test
