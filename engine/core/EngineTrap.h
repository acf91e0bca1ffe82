#pragma once

#include <QString>
#include <exception>

namespace qv {

// The engine's error trap: a routine's run-time failure is logged (component "Stowlet", the
// routine's module and name; negative automation codes are cleared without a line) and the
// routine returns what it had set before, never raising the failure to its caller.
class EngineTrap
{
public:
    static void logFailure(const QString& module, const char* routine, const std::exception& failure);

    template <typename F> static void run(const QString& module, const char* routine, F&& body)
    {
        try {
            body();
        } catch (const std::exception& failure) {
            logFailure(module, routine, failure);
        }
    }

    template <typename T, typename F> static T value(const QString& module, const char* routine, T fallback, F&& body)
    {
        try {
            return body();
        } catch (const std::exception& failure) {
            logFailure(module, routine, failure);
        }
        return fallback;
    }
};

} // namespace qv
