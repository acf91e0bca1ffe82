#pragma once

// What the backup tests' suites share on the private bus: the servers attached with the engine's
// and the panel's sections seeded, let go of at the end and waited out, and screenshots for review.
#include "controlpanel/backup/BackupManagerForm.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/MonitorRef.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/ReviewScreenshot.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"

#include <QDialog>
#include <QDir>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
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

    // Has the engine file the demo profile (built with that many items of each kind) into its
    // yearly stores, and waits until it goes on running with nothing due: its ticks let go of the
    // store files that the manager's grid has the engine read, as a running engine does while the
    // manager is open.
    static void attachFiled(int itemsPerKind, const QString& storePath, const QString& backupPath,
        std::unique_ptr<ScenarioEngine>& engine)
    {
        ScenarioProfile::build(itemsPerKind);
        attach(storePath, backupPath, engine);
        if (::testing::Test::HasFatalFailure())
            return;
        using outlook::NameSpace;
        engine->createAgents(ScenarioProfile::defaultFolderPaths({ NameSpace::FolderInbox, NameSpace::FolderSentMail,
            NameSpace::FolderCalendar, NameSpace::FolderTasks, NameSpace::FolderContacts, NameSpace::FolderNotes }));
        engine->start();
        ASSERT_TRUE(engine->waitForRun(waitMsecs));
        const StowletRef root = engine->root();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !root.Monitor().Processing(); }, waitMsecs));
    }

    // The texts of the manager's Progress column, row by row.
    static QStringList progressColumn(const QWidget& manager)
    {
        const Grid& grid = *manager.findChild<Grid*>(QStringLiteral("fgcPeriods"));
        QStringList texts;
        for (int row = 1; row < grid.rows(); ++row)
            texts << grid.text(row, 8);
        return texts;
    }

    // Runs the handler at each write of a Progress cell of the manager (row, text), until the
    // connection goes or the manager does.
    static QMetaObject::Connection onProgress(QWidget& manager, const std::function<void(int, const QString&)>& handler)
    {
        const Grid* grid = manager.findChild<Grid*>(QStringLiteral("fgcPeriods"));
        return QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, &manager,
            [grid, handler](const QModelIndex& topLeft) {
                if (topLeft.column() == 8)
                    handler(topLeft.row() + 1, grid->text(topLeft.row() + 1, 8));
            });
    }

    // What a test of the manager leaves behind: every answer it queued taken (one a failed test
    // left goes with it), the manager unloaded and the engine not frozen.
    static void expectManagerDone(const BackupManagerForm& form, const StowletRef& root)
    {
        EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
        ModalDialog::clearAnswers();
        MessageBox::clearAnswers();
        EXPECT_FALSE(form.isLoaded());
        EXPECT_FALSE(root.Freeze());
    }

    // A person at an opening of the manager: the engine is frozen while it shows; once its first
    // tick has decided a mode, the person closes it. `shown` tells that it showed.
    static std::function<void(QDialog&)> closeOnceDecided(const BackupManagerForm& form, const StowletRef& root, bool& shown)
    {
        return [&form, root, &shown](QDialog& window) {
            shown = true;
            EXPECT_TRUE(root.Freeze());
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.mode() != BackupManagerForm::Mode::Neutral; }, 10000));
            window.close();
        };
    }

    // Lets go of everything attach() took and waits until the three servers have ended.
    static void release(std::unique_ptr<ScenarioEngine>& engine) { ScenarioEngine::releaseServers(engine); }

    // Saves the window as it shows when QV_SCREENSHOT_DIR is set.
    static void screenshot(QWidget& window, const QString& name) { saveScreenshot(window, name); }
};

} // namespace qv::test
