#pragma once

#include "controlpanel/shell/BackupManager.h"
#include "controlpanel/shell/PanelContext.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/ScenarioEngine.h"

#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace qv {
class PanelTab;
} // namespace qv

namespace qv::test {

// The pages' tests against the real engine and configuration store on the private bus: once per
// suite the servers are attached, a demo profile made (when asked), the engine's section seeded
// with a yearly history, the panel's texts seeded from its boot file in the source tree and the
// engine's root held; each test shows its page in a window of its own, in a locale whose short
// date is day/month/year and whose thousands separator is a comma.
class InfoTabsBusFixture : public ::testing::Test
{
public:
    static constexpr int waitMsecs = 60000;

    // A folder in the test's home.
    static QString testFolder(const QString& name);

protected:
    // itemsPerKind 0 makes no profile.
    static void setUpEngine(int itemsPerKind);
    static void tearDownEngine();
    // One agent per default folder with items, as the scenarios make them.
    static void createAgentsForEveryFolder();
    // Stops the engine and waits until it reports itself stopped; false when it did not.
    static bool stopEngine();

    // Every message box the test expected was shown.
    void TearDown() override;

    // Lays the page out in the test's window from the shipped metrics and shows it.
    void showPage(PanelTab& page);
    template <typename T> T* control(const char* name) const
    {
        T* found = m_window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Types the text over the field's as a person does, once the window is active and the field has
    // the focus: Ctrl+A, Delete, then the text's keys.
    static void typeOver(QWidget& field, const QString& text);
    // Leaves the field that has the focus as a person does, by a click on another widget of the
    // window: the field's focus loss is handled, message boxes and all, before the click is.
    static void clickOn(QWidget& other);
    // Saves the window as it shows when QV_SCREENSHOT_DIR is set, for review.
    void screenshot(const QString& name);

    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PinnedLocale m_locale { "en_GB" };
    PanelContext m_context;
    QWidget m_window;
};

// The backup manager as the tests see it: it counts its showings and does what the test says.
class RecordingBackupManager : public BackupManager
{
public:
    void showModal() override
    {
        ++shown;
        open = true;
        if (onShow)
            onShow();
        open = false;
    }
    bool isShown() const override { return open; }
    void unload() override { }

    bool open = false;

    int shown = 0;
    std::function<void()> onShow;
};

} // namespace qv::test
