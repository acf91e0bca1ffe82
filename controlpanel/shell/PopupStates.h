#pragma once

#include <QString>

namespace qv {

// The main window's states (menmState): what it shows, whether it is in the tray, and how it
// presents the engine. The names are those of the trace line.
enum class PopupStates : int {
    Unloaded = 0,
    UnconfiguredVisible = 1,
    UnconfiguredHidden = 2,
    ConfiguredVisible = 3,
    ConfiguredHidden = 4,
    RunningVisible = 5,
    RunningHidden = 6,
};

// The events of the main window's state machine: the user's requests and the engine's reports.
enum class PopupEvents : int {
    Load = 0,
    View = 1,
    Hide = 2,
    QuickSetup = 3,
    MoreConfig = 4,
    Exit = 5,
    QuickSetupOK = 6,
    Recover = 7,
    Stop = 8,
    Run = 9,
    Configured = 10,
    Unconfigured = 11,
};

// The name of a state or an event; empty for a value outside the enumeration.
QString popupStateName(PopupStates state);
QString popupEventName(PopupEvents event);

inline bool isHiddenState(PopupStates state)
{
    return state == PopupStates::UnconfiguredHidden || state == PopupStates::ConfiguredHidden
        || state == PopupStates::RunningHidden;
}

inline bool isRunningState(PopupStates state)
{
    return state == PopupStates::RunningVisible || state == PopupStates::RunningHidden;
}

} // namespace qv
