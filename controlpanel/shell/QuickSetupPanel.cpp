#include "controlpanel/shell/QuickSetupPanel.h"

#include "controlpanel/shell/PanelContext.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"

#include <QPushButton>

namespace qv {

namespace {

    const QString s_strings = QStringLiteral("Componants.StowletControl.Strings.QuickSetup.");

} // namespace

QuickSetupPanel::QuickSetupPanel(PanelContext& context, QWidget* window)
    : QWidget(window)
    , m_context(context)
{
    setObjectName(QStringLiteral("picQuickSetup"));
    const auto makeButton = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_okButton = makeButton("cmdOK");
    m_configMoreButton = makeButton("cmdConfigMore");
    m_cancelButton = makeButton("cmdCancel");
    connect(m_okButton, &QPushButton::clicked, this, &QuickSetupPanel::onOk);
    connect(m_configMoreButton, &QPushButton::clicked, this, &QuickSetupPanel::configureMoreChosen);
    connect(m_cancelButton, &QPushButton::clicked, this, &QuickSetupPanel::onCancel);
}

QuickSetupPanel::~QuickSetupPanel() = default;

void QuickSetupPanel::load() { }

bool QuickSetupPanel::layout()
{
    const ConfigEntryRef config = m_context.config();
    const FormLayoutMetrics& metrics = m_context.metrics();
    const TwipsLayout twips(this);
    const int width = twips.toTwipsX(this->width());
    const int height = twips.toTwipsY(this->height());
    const int top = height - metrics.border - metrics.rowHeight;
    int left = width - metrics.border;
    // From right to left: Cancel, Configure More, OK.
    for (QPushButton* button : { m_cancelButton.data(), m_configMoreButton.data(), m_okButton.data() }) {
        button->setText(config.GetContent(s_strings + button->objectName()).toString());
        left -= metrics.buttonWidth;
        twips.place(button, left, top, metrics.buttonWidth, metrics.rowHeight);
        left -= metrics.border;
    }
    return true;
}

bool QuickSetupPanel::saveQuickSetup()
{
    return true;
}

bool QuickSetupPanel::leaveQuickSetup()
{
    return true;
}

void QuickSetupPanel::onOk()
{
    if (leaveQuickSetup())
        Q_EMIT okChosen();
}

void QuickSetupPanel::onCancel()
{
    MessageBox::show(m_context.config().GetContent(s_strings + QStringLiteral("MsgLater")).toString());
    Q_EMIT cancelChosen();
}

} // namespace qv
