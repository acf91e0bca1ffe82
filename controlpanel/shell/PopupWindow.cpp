#include "controlpanel/shell/PopupWindow.h"

#include "controlpanel/shell/BackupManager.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ProgramSkeleton.h"

#include <QCloseEvent>

namespace qv {

namespace {

    const ConfigSetting<QString> s_popupFormTitle {
        "Strings.PopupFormTitle", "", QVariant(), MissingKey::Leave, &settingText };

} // namespace

PopupWindow::PopupWindow(ProgramSkeleton& skeleton, QWidget* parent)
    : QWidget(parent)
    , m_skeleton(skeleton)
{
    setObjectName(module);
}

PopupWindow::~PopupWindow() = default;

void PopupWindow::addTab(std::unique_ptr<PanelTab> tab)
{
    m_tabs.push_back(std::move(tab));
}

PanelTab* PopupWindow::tab(const QString& key) const
{
    for (const auto& tab : m_tabs) {
        if (tab->key() == key)
            return tab.get();
    }
    return nullptr;
}

void PopupWindow::load()
{
    const ErrorTrap trap(component, module);
    trap.run("Form_Load", [this] {
        setWindowTitle(m_skeleton.section().read(s_popupFormTitle));
        m_context.setConfig(ConfigClient::root());
        m_context.setMetrics(m_skeleton.readLayoutMetrics());
    });
}

void PopupWindow::releaseAll()
{
    const ErrorTrap trap(component, module);
    trap.run("Form_Unload", [this] { ConfigClient::requiredRoot().SaveToFile(); });
    if (BackupManager* manager = m_context.backupManager())
        manager->unload();
    m_context.setEngine({});
    m_context.setConfig({});
    emit unloaded();
}

void PopupWindow::closeEvent(QCloseEvent* event)
{
    // The unload is never cancelled; asked for inside an engine event, it runs once that event
    // has returned, and the program ends with it.
    m_skeleton.unload();
    event->accept();
}

} // namespace qv
