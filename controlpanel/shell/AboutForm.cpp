/*
 * Builds the about box in two passes, both run by the constructor. The first creates the widgets
 * with provisional captions at fixed places in twips; the second writes the configured texts and
 * the components' answers over them and moves them by the metrics. Each pass that can fail runs
 * inside the error trap, so a failure leaves the dialog usable as far as it got.
 */
#include "controlpanel/shell/AboutForm.h"

#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConnectorRef.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/desktop/TwipsLayout.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, AboutForm::module);

    constexpr int s_designWidth = 5400;
    constexpr int s_designHeight = 3400;
    // Must equal the number of entries in both arrays of layoutForm(), which are indexed up to
    // this count.
    constexpr int s_componantCount = 4;

} // namespace

AboutForm::AboutForm(const PanelIdentity& panel, QWidget* parent)
    : QDialog(parent)
    , m_panel(panel)
{
    setObjectName(module);
    // Comes first because layoutForm() writes into the widgets made here.
    buildDesign();
    // Form_Load: the metrics, then the layout; a metric that cannot be read leaves the design.
    if (s_trap.run("Form_Load", [this] { m_metrics = DialogSection::readMetrics(s_trap); }))
        layoutForm();
}

void AboutForm::buildDesign()
{
    setWindowTitle(QStringLiteral("Form1"));
    // The dialog is the parent and so owns each label; the QPointer members only watch them.
    const auto label = [this](const QString& name, const QString& caption) {
        auto* made = new QLabel(caption, this);
        made->setObjectName(name);
        return made;
    };
    m_product = label(QStringLiteral("lblProduct"), QStringLiteral("Product"));
    m_productData = label(QStringLiteral("lblProductData"), QStringLiteral("Product Data"));
    for (int i = 1; i <= s_componantCount; ++i) {
        m_componants.append(label(QStringLiteral("lblComponant%1").arg(i), QStringLiteral("Componant%1").arg(i)));
        m_componantData.append(label(QStringLiteral("lblComponant%1Data").arg(i), QStringLiteral("Data%1").arg(i)));
    }
    m_copyright = label(QStringLiteral("lblCopyright"), QStringLiteral("Copywright Notice"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { s_trap.run("cmdOK_Click", [this] { accept(); }); });

    // The columns follow a margin of 120: 120 + 2000 + 120 = 2240 for the data, which ends at 2240
    // + 3040 = 5280, one margin short of 5400.
    const TwipsLayout layout(this);
    layout.resizeClient(this, s_designWidth, s_designHeight);
    const int rowStep = 480;
    layout.place(m_product, 120, 120, 2000, 360);
    layout.place(m_productData, 2240, 120, 3040, 360);
    for (int i = 0; i < s_componantCount; ++i) {
        layout.place(m_componants[i], 120, 120 + (i + 1) * rowStep, 2000, 360);
        layout.place(m_componantData[i], 2240, 120 + (i + 1) * rowStep, 3040, 360);
    }
    layout.place(m_copyright, 120, 120 + 5 * rowStep, 5160, 360);
    layout.place(m_ok, 2093, 120 + 6 * rowStep, 1215, 375);
}

bool AboutForm::layoutForm()
{
    return s_trap.run("LayoutForm", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        const DialogSection section(module);
        setWindowTitle(section.text(QStringLiteral("Caption")) + QLatin1Char(' ') + m_panel.productName);
        // Only the width is settled here; the height stays as it is until the last row's position
        // is known.
        layout.resizeOuter(this, section.number(QStringLiteral("Width")), layout.outerHeight());
        const int windowWidth = layout.outerWidth();

        int top = m.border;
        m_product->setText(section.text(QStringLiteral("lblProduct")));
        layout.place(m_product, m.border, top, m.labelColumnWidth, m.rowHeight);
        m_productData->setText(m_panel.productName);
        const int dataLeft = m.border + m.labelColumnWidth + m.border;
        // Leaves one border free at the right of the client area. With window 5520, side frame 60,
        // border 120 and label column 2000, the width is 5520 - (120 + 360 + 2000) = 3040, so the
        // column runs from 2240 to 5280 in a client width of 5400.
        const int dataWidth = windowWidth - (2 * m.formBLRBorder + 3 * m.border + m.labelColumnWidth);
        layout.place(m_productData, dataLeft, top, dataWidth, m.rowHeight);

        // Each server is asked for its name and version in turn; one that cannot be reached ends
        // the layout there.
        const ConnectorRef engine(EngineClient::connector());
        const ConfigConnectorRef config(ConfigClient::connector());
        const ErrorConnectorRef errorLog(ErrorLogClient::connector());
        // Held as functions so that each component is asked only when its row is reached, and the
        // rows before a failing one are already filled. Names and versions must stay in the same
        // order, as one index picks from both.
        const std::function<QString()> names[] = { [this] { return m_panel.componant; },
            [&] { return engine.Componant(); }, [&] { return config.Componant(); },
            [&] { return errorLog.Componant(); } };
        const std::function<QString()> versions[] = { [this] { return m_panel.version; },
            [&] { return engine.Version(); }, [&] { return config.Version(); }, [&] { return errorLog.Version(); } };
        for (int i = 0; i < s_componantCount; ++i) {
            top += m.border + m.rowHeight;
            // The name is shown before the version is asked for, so a component that fails on its
            // version still has its name in the row. The rows below then keep their design, and OK
            // still closes the box.
            m_componants[i]->setText(names[i]());
            layout.place(m_componants[i], m.border, top, m.labelColumnWidth, m.rowHeight);
            m_componantData[i]->setText(versions[i]());
            layout.place(m_componantData[i], dataLeft, top, dataWidth, m.rowHeight);
        }

        top += m.border + m.rowHeight;
        m_copyright->setText(section.text(QStringLiteral("Copyright")));
        layout.place(m_copyright, m.border, top, m.labelColumnWidth + m.border + dataWidth, m.rowHeight);

        top += m.border + m.rowHeight;
        m_ok->setText(section.text(QStringLiteral("cmdOK")));
        // Centred in client coordinates, hence the side frame taken off half the outer width: 5520
        // / 2 - 60 - 1215 / 2 = 2093 with whole-number division.
        layout.place(m_ok, windowWidth / 2 - m.formBLRBorder - m.buttonWidth / 2, top, m.buttonWidth, m.rowHeight);
        layout.resizeOuter(this, windowWidth, top + m.rowHeight + m.border + m.formTopBorder + m.formBLRBorder);
    });
}

} // namespace qv
