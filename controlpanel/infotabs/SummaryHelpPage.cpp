/*
 * Opens the configured help address in the desktop's browser, with each step of the click run
 * inside the error trap. A failure to make the temporary page is thrown as an automation error,
 * while a missing browser or an unusable address ends in a message box over the owner window.
 */
#include "controlpanel/infotabs/SummaryHelpPage.h"

#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Shell.h"

#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

namespace qv {

SummaryHelpPage::SummaryHelpPage(QWidget* owner)
    : m_trap(PopupWindow::component, PopupWindow::module)
    , m_owner(owner)
{
}

QString SummaryHelpPage::text(const QString& key)
{
    // The prefix ends in a dot, so callers pass the bare last part: "NoURL" reads the entry
    // "…cmdSuHelp.NoURL".
    return ConfigClient::requiredRoot().GetContent(textPrefix + key).toString();
}

bool SummaryHelpPage::isWebAddress(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

void SummaryHelpPage::open()
{
    m_trap.run("cmdSuHelp_Click", [this] {
        // A fresh name made with its ".htm" ending, removed when the click ends (also after a
        // failure), so that no page is left behind.
        QTemporaryFile page(QDir(QDir::tempPath()).filePath(QStringLiteral("StowletHelp-XXXXXX.htm")));
        // QTemporaryFile settles its unique name only on opening, so fileName() below depends on
        // this step.
        if (!page.open())
            throw AutomationError::pathFileAccess(page.errorString());
        if (page.write("\"<HTML> <\\HTML>\"\r\n") < 0 || !page.flush())
            throw AutomationError::pathFileAccess(page.errorString());
        // Closing keeps the file on disk under its name; the destructor removes it.
        page.close();

        const QString browser = Shell::associatedProgram(page.fileName());
        if (browser.isEmpty()) {
            MessageBox::show(text(QStringLiteral("NoBrowser")), MessageBox::Buttons::Ok, {}, MessageBox::Icon::None, {},
                m_owner);
            return;
        }
        const QString link = text(QStringLiteral("LinkURL"));
        if (!isWebAddress(link) || !Shell::startProgram(browser, { link }))
            MessageBox::show(
                text(QStringLiteral("NoURL")), MessageBox::Buttons::Ok, {}, MessageBox::Icon::None, {}, m_owner);
    });
}

} // namespace qv
