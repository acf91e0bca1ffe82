#pragma once

// The agent and import tabs against the real engine and configuration store on the private bus,
// over a demo profile filed once for each suite by "Received Emails" (the Inbox) and "Notes" (the
// notes); the engine then stands still unless a test runs it. The page sits in a window of its own
// and is driven as a person would: entries picked, texts typed and left, buttons clicked; message
// boxes and the folder picker are answered through their queues.
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PurgeNoticeForm.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "interfaces/StowletEvents.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/FolderPicker.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/ReviewScreenshot.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/BusServices.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

inline constexpr int waitMsecs = 60000;
inline const QString agentsTexts = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Agents.");
inline const QString importTexts = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Import.");

inline QString storePath()
{
    return QDir(testHome()).filePath(QStringLiteral("stores"));
}

// A text of the agents tab's section, or of another section of the panel's.
inline QString configured(const QString& key, const QString& section = agentsTexts)
{
    return ConfigClient::root().GetContent(section + key).toString();
}

class AgentTabsBusFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_log = serveErrorLogOnBus();
        ErrorLogClient::attachTo(s_log->handle());
        ScenarioProfile::build(2);
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(storePath(), QDir(testHome()).filePath(QStringLiteral("backup")));
        ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
            QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
        s_engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(s_engine->attach());
        using outlook::NameSpace;
        const QMap<int, QString> folders
            = ScenarioProfile::defaultFolderPaths({ NameSpace::FolderInbox, NameSpace::FolderNotes });
        const HistoryRef history = s_engine->root().History();
        for (const auto& [templateName, folder] :
            { std::pair { "Received Emails", NameSpace::FolderInbox }, std::pair { "Notes", NameSpace::FolderNotes } }) {
            ASSERT_FALSE(
                ScenarioEngine::createAgent(history, QString::fromLatin1(templateName), folders.value(folder)).isNull());
        }
        s_engine->start();
        ASSERT_TRUE(s_engine->waitForRun(waitMsecs));
        stop();
    }

    static void TearDownTestSuite()
    {
        if (s_engine) {
            s_engine->release();
            s_engine.reset();
        }
        ConfigClient::detach();
        expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" });
        ErrorLogClient::detach();
    }

    void SetUp() override
    {
        // Agents that an earlier test made go; the two of the suite stay.
        const HistoryRef archive = history();
        while (archive.Agents().Count() > 2)
            archive.DeleteAgent(QString::number(archive.Agents().Count()));
        s_log->takeLines();
        MessageBox::takePrompts();

        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        m_context.setMetrics(DialogSection::readMetrics(ErrorTrap(QStringLiteral("Test"), QStringLiteral("Test"))));
        m_window = std::make_unique<QWidget>();
        m_page = makeTab();
        const TwipsLayout twips(m_window.get());
        twips.resizeClient(m_window.get(), 8640, 5640);
        twips.place(m_page->page(), 120, 120, 8400, 5400);
        m_page->layout();
        m_page->page()->show();
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_context.setCurrentTab(m_page->key());
    }

    void TearDown() override
    {
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
        EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
        MessageBox::clearAnswers();
        m_page.reset();
        m_window.reset();
    }

    static void stop()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                s_engine->root().SetRun(false);
                return !s_engine->root().Run();
            },
            waitMsecs));
    }

    // A folder inside the first period store (its store's top folder bears the period's name).
    static QString archivedFolderPath()
    {
        const auto session = outlook::Application::create()->getNamespace(QStringLiteral("MAPI"));
        const QList<PeriodRef> periods = history().Periods().Items();
        const auto roots = session->folders();
        for (int n = 1; !periods.isEmpty() && n <= roots->count(); ++n) {
            const auto root = roots->item(n);
            if (root->name() == periods.first().FolderName() && root->folders()->count() > 0)
                return root->folders()->item(1)->folderPath();
        }
        return {};
    }

    // A new mail folder below a default folder, holding that many mails of 2023.
    static std::shared_ptr<outlook::Folder> addMailFolder(
        const std::shared_ptr<outlook::Folder>& parent, const QString& name, int mails)
    {
        const auto folder = parent->folders()->add(name);
        for (int n = 0; n < mails; ++n) {
            const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(folder->items()->add());
            mail->setSubject(name + QStringLiteral(" %1").arg(n));
            mail->setReceivedTime(QDateTime(QDate(2023, 3, 1 + n % 28), QTime(10, n % 60)));
            mail->save();
        }
        return folder;
    }
    static std::shared_ptr<outlook::Folder> defaultFolder(int folderType)
    {
        return outlook::Application::create()->getNamespace(QStringLiteral("MAPI"))->getDefaultFolder(folderType);
    }

    static HistoryRef history() { return s_engine->root().History(); }
    static AgentRef agent(int index) { return history().Agent(qint16(index)); }
    static QStringList agentNames()
    {
        QStringList names;
        for (const AgentRef& each : history().Agents().Items())
            names << each.Name();
        return names;
    }

    template <typename T> T* child(const char* name) const
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QComboBox* nameBox() const { return child<QComboBox>(m_page->key() == QLatin1String("Agents") ? "cboAgName" : "cboImName"); }
    QStringList entries() const
    {
        QStringList texts;
        for (int row = 0; row < nameBox()->count(); ++row)
            texts << nameBox()->itemText(row);
        return texts;
    }
    QStringList folderList() const
    {
        QStringList texts;
        const QListWidget* list = child<QListWidget>("lstAgFolders");
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

    // Picks an entry from the list as a person does.
    void pick(int row) const
    {
        nameBox()->setCurrentIndex(row);
        Q_EMIT nameBox()->activated(row);
    }
    void click(const char* name) const { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Types into a field once the window is active and the field has the focus, and moves on to the
    // folder list, which takes the focus as a click gives it: that is when a field's edit counts.
    void type(QWidget* field, const QString& text) const
    {
        ASSERT_TRUE(qv::test::readyToType(*field));
        QLineEdit* line = qobject_cast<QLineEdit*>(field);
        if (!line)
            line = static_cast<QComboBox*>(field)->lineEdit();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
        ASSERT_TRUE(qv::test::readyToType(*child<QWidget>("lstAgFolders")));
    }
    void rename(const QString& name) const { type(nameBox(), name); }

    void screenshot(const QString& name) const
    {
        saveScreenshot(*m_page->page(), name);
    }

    // The page under test, made for the window.
    virtual std::unique_ptr<PanelTab> makeTab() = 0;

    static inline std::shared_ptr<RecordingErrorLog> s_log;
    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PanelContext m_context;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<PanelTab> m_page;
};

} // namespace qv::test
