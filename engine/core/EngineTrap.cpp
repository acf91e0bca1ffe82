/*
 * Adds the component "Stowlet" to a trapped failure and passes it to the error log client.
 */
#include "engine/core/EngineTrap.h"

#include "interfaces/ErrorLogClient.h"

namespace qv {

void EngineTrap::logFailure(const QString& module, const char* routine, const std::exception& failure)
{
    ErrorLogClient::logFailure(QStringLiteral("Stowlet"), module, QString::fromLatin1(routine), failure);
}

} // namespace qv
