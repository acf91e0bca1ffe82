#pragma once

// What the backup tests' suites share on the private bus: the servers attached with the engine's
// and the panel's sections seeded, let go of at the end and waited out, and screenshots for review.
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "tests/support/ReviewScreenshot.h"
#include "tests/support/ScenarioEngine.h"

#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

class BackupPanelBus
{
public:
    static constexpr int waitMsecs = 60000;

    // Attaches to the error log and the configuration, seeds the engine's section with a yearly
    // archive over the two folders and the panel's from its boot file, and attaches to the engine.
    static void attach(const QString& storePath, const QString& backupPath, std::unique_ptr<ScenarioEngine>& engine)
    {
        ASSERT_TRUE(ErrorLogClient::attach());
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(storePath, backupPath);
        ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
            QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
        engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(engine->attach());
    }

    // Lets go of everything attach() took and waits until the three servers have ended.
    static void release(std::unique_ptr<ScenarioEngine>& engine) { ScenarioEngine::releaseServers(engine); }

    // Saves the window as it shows when QV_SCREENSHOT_DIR is set.
    static void screenshot(QWidget& window, const QString& name) { saveScreenshot(window, name); }
};

} // namespace qv::test
