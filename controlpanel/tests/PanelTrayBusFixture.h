#pragma once

#include "controlpanel/tests/PanelBusFixture.h"
#include "controlpanel/tests/PanelTrayDesktop.h"

namespace qv::test {

// The whole panel on a desktop with a notification area, over a fresh configuration of a running
// archive: no configuration file left by an earlier test, no answer queued for a message box or a
// dialog and none remembered as shown. A test's SetUp calls this one first, then starts the panel
// from QV_CONTROLPANEL_PROGRAM_DIR, the built program's folder, which its target defines.
class PanelTrayBusFixture : public PanelBusFixture, protected PanelTrayDesktop
{
protected:
    static void SetUpTestSuite()
    {
        EngineBusFixture::SetUpTestSuite();
        setUpDesktop();
    }
    static void TearDownTestSuite() { tearDownDesktop(); }

    void SetUp() override
    {
        PanelBusFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(configureFresh(QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR)));
    }
};

} // namespace qv::test
