#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QString>

namespace qv {

// What a period asks of the archive that owns it: the folders of the store files and of their
// backup copies, and the owner as clients see it (the period's Parent). The archive history
// implements it, so that periods do not depend on the history's library.
class PeriodOwner
{
public:
    virtual ~PeriodOwner() = default;

    virtual QString storePath() = 0;
    virtual QString backupPath() = 0;
    virtual ObjectHandle ownerHandle() = 0;
};

} // namespace qv
