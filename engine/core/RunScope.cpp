#include "engine/core/RunScope.h"

#include "interfaces/ConfigChanges.h"
#include "interfaces/ConfigMirror.h"

namespace qv {

RunScope::RunScope()
{
    if (s_depth++ == 0) {
        // Nothing kept by an earlier run holds in this one.
        ++s_generation;
        s_lastSignature.reset();
    }
}

RunScope::~RunScope()
{
    if (--s_depth == 0)
        ++s_generation;
}

quint64 RunScope::generation()
{
    if (s_depth == 0)
        return 0;
    // What may have changed since the last look: this process's own configuration changes and
    // renames, and the configuration server's change number (a mirror that cannot serve counts as
    // a change at every look).
    Signature now { configChangesMade(), s_renames, 0 };
    bool known = true;
    if (const std::shared_ptr<ConfigMirror> mirror = ConfigMirror::current()) {
        known = mirror->refresh();
        now.configNumber = mirror->number();
    }
    if (!known || !s_lastSignature || !(*s_lastSignature == now)) {
        ++s_generation;
        s_lastSignature = now;
    }
    return s_generation;
}

} // namespace qv
