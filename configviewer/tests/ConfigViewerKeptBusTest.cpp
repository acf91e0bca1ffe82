// The configuration viewer edits an entry while the configuration store is stopped (SIGSTOP): the
// edit is kept and told done, and the store refuses it once it runs (a type change asked before it
// reaches the store first). The person is told, the error log has it, and the box shows what the
// store holds. Every process of the bus runs with a short
// call bound (see CMakeLists.txt).
#include "configviewer/ConfigViewerForm.h"

#include "errorlog/tests/LogFileReader.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/BusServices.h"
#include "tests/support/ReadyToType.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;

namespace {

constexpr int waitMsecs = 60000;

QTreeWidgetItem* findNode(QTreeWidget& tree, const QStringList& path)
{
    QTreeWidgetItem* item = nullptr;
    for (const QString& name : path) {
        QTreeWidgetItem* next = nullptr;
        const int count = item ? item->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* child = item ? item->child(i) : tree.topLevelItem(i);
            if (child->text(0) == name)
                next = child;
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

TEST(ConfigViewerKeptBusTest, AnEditTheStoppedStoreRefusesOnceItRunsIsToldToThePerson)
{
    auto form = std::make_unique<ConfigViewerForm>();
    form->setBootFolder(QStringLiteral(QV_CONFIGVIEWER_PROGRAM_DIR));
    ASSERT_TRUE(form->load());
    form->show();
    {
        auto* tree = form->findChild<QTreeWidget*>(QStringLiteral("tvwConfig"));
        auto* contentBox = form->findChild<QPlainTextEdit*>(QStringLiteral("txtContent"));

        const ConfigEntryRef root = ConfigClient::root();
        ASSERT_TRUE(root.SetContent(QStringLiteral("12"), QStringLiteral("Componants.KeptTest.Value")));
        const QStringList path { QStringLiteral("Componants"), QStringLiteral("KeptTest"), QStringLiteral("Value") };
        ASSERT_TRUE(QTest::qWaitFor([&] { return findNode(*tree, path); }, waitMsecs));
        tree->setCurrentItem(findNode(*tree, path));
        ASSERT_EQ(contentBox->toPlainText(), QStringLiteral("12"));
        const ConfigEntryRef entry = root.Entry(QStringLiteral("Componants.KeptTest.Value"));
        ASSERT_FALSE(entry.handle().isNull());

        const uint storePid = QDBusConnection::sessionBus()
                                  .interface()
                                  ->servicePid(AutomationBus::serviceName(QStringLiteral("QVConfig")))
                                  .value();
        ASSERT_NE(storePid, 0u);
        ::kill(pid_t(storePid), SIGSTOP);
        bool stopped = true;
        const auto resume = [&] {
            if (std::exchange(stopped, false))
                ::kill(pid_t(storePid), SIGCONT);
        };
        const auto resumed = qScopeGuard(resume);
        // Another change of the entry runs out its bound (from then on the program knows the store
        // does not answer); the store makes it first thing when it runs, and the entry is a Long.
        EXPECT_THROW(entry.SetContentType(QStringLiteral("Long")), AutomationError);

        // The person types a new value and leaves the box: kept, and shown as made.
        MessageBox::takePrompts();
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        ASSERT_TRUE(test::readyToType(*contentBox));
        contentBox->selectAll();
        QTest::keyClicks(contentBox, QStringLiteral("new"));
        ASSERT_EQ(contentBox->toPlainText(), QStringLiteral("new"));
        tree->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !contentBox->hasFocus(); }, waitMsecs));
        EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
        EXPECT_EQ(entry.GetContent().toString(), QStringLiteral("new"));

        // The store runs and refuses it: the person is told, the box shows what the store holds.
        resume();
        QList<MessageBox::Prompt> prompts;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                prompts += MessageBox::takePrompts();
                return !prompts.isEmpty();
            },
            waitMsecs))
            << "the person was not told";
        const QString said = QStringLiteral("A change asked while the configuration store did not answer was not made: "
                                            "Root.Componants.KeptTest.Value = new");
        EXPECT_TRUE(prompts.first().text.startsWith(said)) << prompts.first().text.toStdString();
        EXPECT_EQ(contentBox->toPlainText(), QStringLiteral("12"));
        EXPECT_EQ(entry.GetContent(), QVariant::fromValue(qint32(12)));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return test::readFile(test::logFilePath()).contains(said.toUtf8()); }, waitMsecs))
            << "the error log's file does not have it";
    }

    form->close();
    form.reset();
    test::expectServicesEnd({ "org.qv.QVConfig", "org.qv.QVErrorLog" }, waitMsecs);
}

} // namespace
