#pragma once

#include <QtGlobal>

namespace qv::bench {

// A benchmark's size from the environment variable, or the fallback when it is unset or not a
// positive number.
inline int sizeFromEnv(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace qv::bench
