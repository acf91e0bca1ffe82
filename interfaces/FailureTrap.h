#pragma once

#include "interfaces/ErrorLogClient.h"

#include <exception>

namespace qv {

// Runs a routine under the system's failure convention: a failure ends the routine and is logged
// with the component, module and routine names (ErrorLogClient::logFailure); nothing reaches the
// caller. For slots and event handlers, from which no exception may escape.
template <typename Routine>
void trapFailure(const QString& component, const QString& module, const char* routine, Routine&& body)
{
    try {
        body();
    } catch (const std::exception& failure) {
        ErrorLogClient::logFailure(component, module, QString::fromLatin1(routine), failure);
    }
}

} // namespace qv
