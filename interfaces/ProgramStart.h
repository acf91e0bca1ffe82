#pragma once

#include "interfaces/AttachResult.h"

#include <QString>

namespace qv {

// How a desktop program attaches to the two shared servers when it starts: a Dummy of the
// configuration store first (held until the tree is, it starts that server), then the error log and
// the start note of its component, then the configuration tree. A part already attached in this
// process (tests attach in-process objects) is kept. ProgramSkeleton runs it and shows the failure.
class ProgramStart
{
public:
    static AttachResult attach(const QString& component);
    // The fixed message for a failed attach, after the program's own prefix if it has one:
    // "Unrecoverable Error - Unable to attach to Error Log" or "... to Config".
    static QString failureMessage(const AttachResult& result, const QString& prefix = QString());
};

} // namespace qv
