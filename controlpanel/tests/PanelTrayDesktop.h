#pragma once

#include "tests/support/NotificationAreaHost.h"
#include "tests/support/ScenarioProfile.h"

#include <memory>

namespace qv::test {

// The desktop a suite of tray panel tests shares: a notification area that is there before the
// panel makes its icon, and the scenario's mail profile. A fixture derives from it beside its bus
// fixture and calls setUpDesktop and tearDownDesktop from its suite's set-up and tear-down.
class PanelTrayDesktop
{
protected:
    static void setUpDesktop()
    {
        s_host = std::make_unique<NotificationAreaHost>();
        ScenarioProfile::build(2);
    }
    static void tearDownDesktop() { s_host.reset(); }

    static inline std::unique_ptr<NotificationAreaHost> s_host;
};

} // namespace qv::test
