#pragma once

namespace qv {

// The backup manager as the shell and the tabs use it: shown modally, the caller waiting until
// it closes; unloaded with the main window (no effect when it is not loaded).
class BackupManager
{
public:
    virtual ~BackupManager() = default;
    virtual void showModal() = 0;
    // Whether it is open now (shown modally, its caller waiting).
    virtual bool isShown() const = 0;
    virtual void unload() = 0;
};

} // namespace qv
