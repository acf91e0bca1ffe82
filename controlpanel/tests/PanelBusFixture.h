#pragma once

#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "tests/support/EngineBusFixture.h"

#include <QSignalSpy>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace qv::test {

// The whole panel started as the program starts it, against the real engine and store on the
// private bus, and ended by Exit at the test's end if the test has not ended it.
class PanelBusFixture : public EngineBusFixture
{
protected:
    void TearDown() override
    {
        exitPanel();
        m_startup.reset();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    // Starts the panel from the boot files in the given folder, over the configuration written so far.
    void startPanel(const QString& bootFolder)
    {
        m_startup = std::make_unique<ControlStartup>();
        m_startup->setBootFolder(bootFolder);
        ASSERT_TRUE(m_startup->main());
        m_unloaded = std::make_unique<QSignalSpy>(window(), &PopupWindow::unloaded);
    }

    // Exit, as the tray menu asks it, unless the panel is ending already.
    void exitPanel()
    {
        if (m_startup && window() && !window()->isUnloadRequested()) {
            window()->Visible(PopupEvents::Exit);
            EXPECT_TRUE(waitUnloaded());
        }
    }

    bool waitUnloaded() { return m_unloaded->count() > 0 || m_unloaded->wait(30000); }
    PopupWindow* window() const { return m_startup->mainWindow(); }

    std::unique_ptr<ControlStartup> m_startup;
    std::unique_ptr<QSignalSpy> m_unloaded;
};

} // namespace qv::test
