#pragma once

#include "controlpanel/shell/PopupStates.h"

#include <vector>

namespace qv {

// What a row of the main window's state table does, one step at a time. The window carries the
// steps out in order (PopupWindow::perform); SetState moves the state there and then, so that an
// event that arrives during a later step of the row (the engine answers inside its calls) sees it.
enum class PopupAction {
    SetState,
    TimerOff,
    TimerOn,
    OfferView,
    OfferHide,
    HiddenTrue,
    HiddenFalse,
    HideWindow,
    ToFront,
    Save,
    SetupFormContext,
    QuickSetupLoad,
    QuickSetupLayout,
    ShowQuickSetup,
    ShowMain,
    TabClick,
    FormRunTrue,
    FormRunFalse,
    LoadLog,
    // The Load row's choice by the "Hidden" setting: hidden, or shown with the quick setup.
    StartByHiddenSetting,
    EngineBegin,
    // SaveQuickSetup, then, only when that succeeded, the engine marked configured.
    SaveAndConfigure,
    EngineConfigure,
    // Asks whether to unconfigure; on Yes the engine is marked unconfigured.
    AskUnconfigure,
    // The engine shut down, when the window holds it.
    EngineShutdown,
    // The window unloads once the event in hand has returned.
    UnloadWindow,
    QuickSetupOKSequence,
};

struct PopupStep
{
    PopupAction action;
    PopupStates state = PopupStates::Unloaded; // SetState's target
};

struct PopupRow
{
    PopupStates state;
    PopupEvents event;
    std::vector<PopupStep> steps;
};

// The main window's state table: every pair it handles and the steps of each. A pair that is not
// here is unexpected.
class PopupStateTable
{
public:
    static const std::vector<PopupRow>& rows();
    // The row of the pair; null when the pair is unexpected.
    static const PopupRow* find(PopupStates state, PopupEvents event);
};

} // namespace qv
