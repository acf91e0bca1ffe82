#pragma once

#include "archiveutils/FolderRefusal.h"

#include <QString>

namespace qv {

// The configuration recovery dialog as the quick-setup panel uses it: the folder holding the
// configuration backups and the store folder handed on, shown modally, then whether a
// configuration was restored.
class RecoveryDialog
{
public:
    virtual ~RecoveryDialog() = default;
    virtual void setSourceFolder(const QString& folder) = 0;
    virtual void setDestinationFolder(const QString& folder) = 0;
    virtual void showModal() = 0;
    virtual bool recovered() const = 0;
    // The engine's refusal of a folder the last recovery was given (told to the person), if any.
    virtual FolderRefusal refusal() const = 0;
};

} // namespace qv
