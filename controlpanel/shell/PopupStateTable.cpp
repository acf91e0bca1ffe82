/*
 * Keeps the main window's state machine as data: for a state and an event, the ordered steps the
 * window has to take. PopupWindow::Visible traces the pair by the names given here, looks up its
 * row with find and hands it to performRow, which carries out the steps one by one. Nothing here
 * changes the window's state; the one shared table is only read, so changing behaviour means
 * changing a row or the order of its steps.
 */
#include "controlpanel/shell/PopupStateTable.h"

namespace qv {

namespace {

    using A = PopupAction;
    using S = PopupStates;
    using E = PopupEvents;

    // Only SetState reads a step's state. Steps written as a bare action keep the default
    // Unloaded, which perform ignores.
    PopupStep to(S state)
    {
        return { A::SetState, state };
    }

    // Where to() stands in a row matters. Until it has run, performRow counts the row as before
    // its state, and engine events heard meanwhile are held. Run in ConfiguredVisible shows both
    // sides: a Stop heard during FormRunTrue waits until the rows are done, while one heard during
    // LoadLog finds the RunningVisible row and runs at once, nested, back to ConfiguredVisible.
    std::vector<PopupRow> makeRows()
    {
        // Apart from Load, whose StartByHiddenSetting sets the state itself, a row without to()
        // leaves the state for a later event to move: MoreConfig marks the engine configured, and
        // the window changes state when Configured is heard.
        return {
            // The state is set before Begin, whose events move the window on from it.
            { S::Unloaded, E::Load,
                { { A::TimerOff }, { A::QuickSetupLoad }, { A::ShowQuickSetup }, { A::StartByHiddenSetting },
                    { A::EngineBegin } } },
            // A window whose load failed can still be left.
            { S::Unloaded, E::Exit, { { A::EngineShutdown }, { A::UnloadWindow } } },

            { S::UnconfiguredVisible, E::View, { { A::HiddenFalse }, { A::ToFront }, { A::Save } } },
            { S::UnconfiguredVisible, E::Hide,
                { { A::OfferView }, { A::HiddenTrue }, { A::HideWindow }, to(S::UnconfiguredHidden), { A::Save } } },
            { S::UnconfiguredVisible, E::MoreConfig, { { A::SaveAndConfigure } } },
            { S::UnconfiguredVisible, E::Exit, { { A::EngineShutdown } } },
            { S::UnconfiguredVisible, E::QuickSetupOK, { { A::QuickSetupOKSequence } } },
            { S::UnconfiguredVisible, E::Recover, { { A::EngineConfigure } } },
            { S::UnconfiguredVisible, E::Configured, { to(S::ConfiguredVisible), { A::ShowMain }, { A::TabClick } } },

            { S::UnconfiguredHidden, E::View,
                { { A::OfferHide }, { A::HiddenFalse }, { A::SetupFormContext }, { A::ToFront },
                    to(S::UnconfiguredVisible), { A::Save } } },
            { S::UnconfiguredHidden, E::Exit, { { A::HiddenFalse }, { A::EngineShutdown } } },
            { S::UnconfiguredHidden, E::Configured, { { A::ShowMain }, { A::TabClick }, to(S::ConfiguredHidden) } },

            { S::ConfiguredVisible, E::View, { { A::HiddenFalse }, { A::ToFront }, { A::Save } } },
            { S::ConfiguredVisible, E::Hide,
                { { A::OfferView }, { A::HiddenTrue }, { A::HideWindow }, to(S::ConfiguredHidden), { A::Save } } },
            { S::ConfiguredVisible, E::QuickSetup, { { A::AskUnconfigure } } },
            { S::ConfiguredVisible, E::Exit, { { A::EngineShutdown } } },
            { S::ConfiguredVisible, E::Run,
                { { A::FormRunTrue }, to(S::RunningVisible), { A::TimerOn }, { A::LoadLog } } },
            { S::ConfiguredVisible, E::Unconfigured,
                { { A::QuickSetupLoad }, { A::ShowQuickSetup }, to(S::UnconfiguredVisible) } },

            { S::ConfiguredHidden, E::View,
                { { A::OfferHide }, { A::HiddenFalse }, { A::SetupFormContext }, { A::ToFront },
                    to(S::ConfiguredVisible), { A::Save } } },
            { S::ConfiguredHidden, E::Exit, { { A::EngineShutdown } } },
            { S::ConfiguredHidden, E::Run, { { A::FormRunTrue }, to(S::RunningHidden), { A::LoadLog }, { A::TimerOn } } },
            // The quick-setup face goes up now, so that the next View shows it and not the tabs.
            { S::ConfiguredHidden, E::Unconfigured,
                { { A::QuickSetupLayout }, { A::QuickSetupLoad }, { A::ShowQuickSetup }, to(S::UnconfiguredHidden) } },

            { S::RunningVisible, E::View, { { A::ToFront }, { A::HiddenFalse }, { A::Save } } },
            { S::RunningVisible, E::Hide,
                { { A::OfferView }, { A::HiddenTrue }, { A::HideWindow }, to(S::RunningHidden), { A::Save } } },
            { S::RunningVisible, E::Exit, { { A::EngineShutdown } } },
            { S::RunningVisible, E::Stop, { { A::FormRunFalse }, to(S::ConfiguredVisible), { A::TimerOff } } },

            { S::RunningHidden, E::View,
                { { A::OfferHide }, { A::HiddenFalse }, { A::SetupFormContext }, { A::ToFront },
                    to(S::RunningVisible), { A::Save } } },
            { S::RunningHidden, E::Exit, { { A::EngineShutdown }, { A::UnloadWindow } } },
            { S::RunningHidden, E::Stop, { { A::FormRunFalse }, to(S::ConfiguredHidden), { A::TimerOff } } },
        };
    }

} // namespace

// The reference, and the row pointers find takes from it, stay valid while nested events run rows
// of their own, because the vector is never altered once built.
const std::vector<PopupRow>& PopupStateTable::rows()
{
    // Built at the first call, and once only even if threads race for it, as the language
    // guarantees for local statics.
    static const std::vector<PopupRow> s_rows = makeRows();
    return s_rows;
}

// Null is also a useful answer: the window asks here whether its state expects an engine event
// before holding or dropping it. Stop in ConfiguredVisible, for example, gives null.
const PopupRow* PopupStateTable::find(PopupStates state, PopupEvents event)
{
    // The first match wins, so a second row for the same pair would never be reached.
    for (const PopupRow& row : rows()) {
        if (row.state == state && row.event == event)
            return &row;
    }
    return nullptr;
}

QString popupStateName(PopupStates state)
{
    switch (state) {
    case S::Unloaded:
        return QStringLiteral("Unloaded");
    case S::UnconfiguredVisible:
        return QStringLiteral("UnconfiguredVisible");
    case S::UnconfiguredHidden:
        return QStringLiteral("UnconfiguredHidden");
    case S::ConfiguredVisible:
        return QStringLiteral("ConfiguredVisible");
    case S::ConfiguredHidden:
        return QStringLiteral("ConfiguredHidden");
    case S::RunningVisible:
        return QStringLiteral("RunningVisible");
    case S::RunningHidden:
        return QStringLiteral("RunningHidden");
    }
    // Reached for a value outside the enumeration, such as 7. Visible takes the empty name as the
    // sign of an unknown state, logs the number and performs no row, so each new state needs its
    // name above.
    return {};
}

QString popupEventName(PopupEvents event)
{
    switch (event) {
    case E::Load:
        return QStringLiteral("Load");
    case E::View:
        return QStringLiteral("View");
    case E::Hide:
        return QStringLiteral("Hide");
    case E::QuickSetup:
        return QStringLiteral("QuickSetup");
    case E::MoreConfig:
        return QStringLiteral("MoreConfig");
    case E::Exit:
        return QStringLiteral("Exit");
    case E::QuickSetupOK:
        return QStringLiteral("QuickSetupOK");
    case E::Recover:
        return QStringLiteral("Recover");
    case E::Stop:
        return QStringLiteral("Stop");
    case E::Run:
        return QStringLiteral("Run");
    case E::Configured:
        return QStringLiteral("Configured");
    case E::Unconfigured:
        return QStringLiteral("Unconfigured");
    }
    // Unlike an empty state name, this one stops nothing by itself: the trace line just ends
    // without a name, and find then has no row for the event.
    return {};
}

} // namespace qv
