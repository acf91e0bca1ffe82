#pragma once

#include "controlpanel/shell/HelpPage.h"
#include "interfaces/ErrorTrap.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace qv {

// The summary's help page (cmdSuHelp_Click), which the quick setup's help button opens too. The
// browser is the program the desktop associates with web pages, found for a throw-away ".htm" page
// in the temporary folder; it is started with the configured address. No program: the NoBrowser
// message; an address that is no web address, or a program that does not start: the NoURL
// message. The page is gone when the click ends, whatever happened.
class SummaryHelpPage : public HelpPage
{
public:
    static inline const QString textPrefix
        = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Summary.cmdSuHelp.");

    explicit SummaryHelpPage(QWidget* owner = nullptr);

    void open() override;

    // Only http and https addresses with a host reach the browser.
    static bool isWebAddress(const QString& link);

private:
    static QString text(const QString& key);

    ErrorTrap m_trap;
    QPointer<QWidget> m_owner;
};

} // namespace qv
