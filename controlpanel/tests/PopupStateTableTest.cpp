// The main window's state table against the pairs the window must treat as unexpected: every
// pair of a state and an event is either a row or one of these, never both.
#include "controlpanel/shell/PopupStateTable.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using S = PopupStates;
using E = PopupEvents;

const QList<S> s_states { S::Unloaded, S::UnconfiguredVisible, S::UnconfiguredHidden, S::ConfiguredVisible,
    S::ConfiguredHidden, S::RunningVisible, S::RunningHidden };
const QList<E> s_events { E::Load, E::View, E::Hide, E::QuickSetup, E::MoreConfig, E::Exit, E::QuickSetupOK,
    E::Recover, E::Stop, E::Run, E::Configured, E::Unconfigured };

// The unexpected events of each state. Exit in Unloaded is handled, so that a window whose load
// failed can still be left.
const QList<std::pair<S, QList<E>>> s_unexpected {
    { S::Unloaded,
        { E::View, E::Hide, E::QuickSetup, E::MoreConfig, E::QuickSetupOK, E::Recover, E::Stop, E::Run, E::Configured,
            E::Unconfigured } },
    { S::UnconfiguredVisible, { E::Load, E::QuickSetup, E::Stop, E::Run, E::Unconfigured } },
    { S::UnconfiguredHidden,
        { E::Load, E::Hide, E::QuickSetup, E::MoreConfig, E::QuickSetupOK, E::Recover, E::Stop, E::Run,
            E::Unconfigured } },
    { S::ConfiguredVisible, { E::Load, E::MoreConfig, E::QuickSetupOK, E::Recover, E::Stop, E::Configured } },
    { S::ConfiguredHidden,
        { E::Load, E::Hide, E::QuickSetup, E::MoreConfig, E::QuickSetupOK, E::Recover, E::Stop, E::Configured } },
    { S::RunningVisible,
        { E::Load, E::QuickSetup, E::MoreConfig, E::QuickSetupOK, E::Recover, E::Run, E::Configured,
            E::Unconfigured } },
    { S::RunningHidden,
        { E::Load, E::Hide, E::QuickSetup, E::MoreConfig, E::QuickSetupOK, E::Recover, E::Run, E::Configured,
            E::Unconfigured } },
};

TEST(PopupStateTableTest, EveryPairIsEitherARowOrUnexpected)
{
    for (const auto& [state, unexpected] : s_unexpected) {
        for (E event : s_events) {
            const bool expected = !unexpected.contains(event);
            EXPECT_EQ(PopupStateTable::find(state, event) != nullptr, expected)
                << popupStateName(state).toStdString() << " " << popupEventName(event).toStdString();
        }
    }
    EXPECT_EQ(PopupStateTable::rows().size(), std::size_t(s_states.size() * s_events.size() - 10 - 5 - 9 - 6 - 8 - 8 - 9));
}

} // namespace
