// The purge notice on the control panel's screen when another client stops the engine, clears its
// configuration or shuts it down: the engine withdraws its question, and the notice leaves the
// screen at once, keeping the items; after a Shutdown the panel ends at once. The whole panel runs in
// this process against the real engine and store on the private bus; the question is put by the
// engine's Notify, as a purge run puts it.
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/PurgeNoticeForm.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineTypes.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/OtherBusClient.h"
#include "tests/support/ScenarioProfile.h"

#include <QApplication>
#include <QDBusPendingCall>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
constexpr int waitMsecs = 60000;
// The notice's own countdown, far longer than the withdrawal may take.
constexpr qint16 countdownMsecs = 30000;
constexpr int withdrawnWithinMsecs = 5000;

struct Withdrawal
{
    const char* name;
    std::function<QDBusPendingCall(OtherBusClient&)> ask;
    bool panelEnds;
};

const Withdrawal s_withdrawals[] = {
    { "Stop", [](OtherBusClient& client) { return client.letEngine(QStringLiteral("Run"), false); }, false },
    { "Clear", [](OtherBusClient& client) { return client.letEngine(QStringLiteral("Configured"), false); }, false },
    { "Shutdown", [](OtherBusClient& client) { return client.callEngine(QStringLiteral("Shutdown")); }, true },
};

class PanelQuestionWithdrawnBusTest : public PanelBusFixture, public ::testing::WithParamInterface<Withdrawal>
{
protected:
    static void SetUpTestSuite()
    {
        EngineBusFixture::SetUpTestSuite();
        ScenarioProfile::build(2);
    }

    void SetUp() override
    {
        PanelBusFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(configureFresh(s_programDir));
        ConfigClient::root().SetContent(
            QVariant::fromValue(countdownMsecs), QStringLiteral("Componants.StowletControl.Strings.Timeout"));
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    }

    void TearDown() override
    {
        ModalDialog::clearAnswers();
        PanelBusFixture::TearDown();
    }

    static bool noticeShown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == PurgeNoticeForm::module && widget->isVisible())
                return true;
        }
        return false;
    }
};

TEST_P(PanelQuestionWithdrawnBusTest, AQuestionTheEngineWithdrawsLeavesTheScreen)
{
    const Withdrawal& withdrawal = GetParam();
    OtherBusClient other;
    std::optional<QDBusPendingCall> asked;
    QElapsedTimer sinceAsked;
    // The person reads the notice; meanwhile another client asks its change of the engine.
    ModalDialog::queueAnswer([&](QDialog&) {
        sinceAsked.start();
        asked = withdrawal.ask(other);
    });
    PurgeNotifyDetails details;
    details.ItemCount = 3;
    details.ItemType = QStringLiteral("MailItems");
    details.Folder = QStringLiteral("\\\\Mailbox\\Inbox");
    details.AgentName = QStringLiteral("Received Emails");
    const slPurgeNotifyResult answer
        = window()->engine().Notify(SLNotifyType::NTPurgeWarning, details.toVariant());
    ASSERT_TRUE(asked) << "the notice never showed";
    EXPECT_EQ(answer, slPurgeNotifyResult::PRDontContinue);
    EXPECT_TRUE(QTest::qWaitFor([] { return !noticeShown(); }, withdrawnWithinMsecs));
    EXPECT_LT(sinceAsked.elapsed(), withdrawnWithinMsecs) << "the withdrawn question stayed on the screen";
    EXPECT_TRUE(OtherBusClient::answered(*asked, waitMsecs));
    if (withdrawal.panelEnds) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_unloaded->count() > 0; }, withdrawnWithinMsecs))
            << "the panel did not end after the Shutdown";
    }
}

INSTANTIATE_TEST_SUITE_P(ByAnotherClient, PanelQuestionWithdrawnBusTest, ::testing::ValuesIn(s_withdrawals),
    [](const ::testing::TestParamInfo<Withdrawal>& info) { return std::string(info.param.name); });

} // namespace
