#pragma once

#include "interfaces/FormLayoutMetrics.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;

namespace qv {

// The about box (frmAbout): the product name, the name and version of the control panel and of
// the three servers it works with (asked of their connectors each time it opens), a notice row
// and OK. Its texts are the entries "Caption", "Width", "lblProduct", "Copyright" and "cmdOK" of
// "Componants.StowletControl.Strings.frmAbout", read without creating. It loads and lays itself
// out when constructed; the caller shows it through ModalDialog.
class AboutForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmAbout");

    // What the main window tells of the panel itself: ProductName, Componant and Version.
    struct PanelIdentity
    {
        QString productName;
        QString componant;
        QString version;
    };

    AboutForm(const PanelIdentity& panel, QWidget* parent = nullptr);

private:
    void buildDesign();
    bool layoutForm();

    PanelIdentity m_panel;
    FormLayoutMetrics m_metrics;

    QPointer<QLabel> m_product;
    QPointer<QLabel> m_productData;
    // The four components' rows: the panel, the engine, the configuration store, the error log.
    QList<QPointer<QLabel>> m_componants;
    QList<QPointer<QLabel>> m_componantData;
    QPointer<QLabel> m_copyright;
    QPointer<QPushButton> m_ok;
};

} // namespace qv
