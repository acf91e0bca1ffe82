#include "controlpanel/backup/BackupProblemsForm.h"

#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ErrorTrap.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, BackupProblemsForm::module);

} // namespace

BackupProblemsForm::BackupProblemsForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(module);
    setSizeGripEnabled(true);
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("lblProblems"));
    m_messages = new QListWidget(this);
    m_messages->setObjectName(QStringLiteral("lstMessages"));
    m_messages->setSelectionMode(QAbstractItemView::SingleSelection);
    m_messages->setSortingEnabled(false);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    connect(m_ok, &QPushButton::clicked, this, [this] { s_trap.run("cmdOK_Click", [this] { accept(); }); });
}

void BackupProblemsForm::showProblems(const QStringList& lines)
{
    formLoad();
    m_messages->addItems(lines);
    ModalDialog::exec(*this);
}

void BackupProblemsForm::formLoad()
{
    m_messages->clear();
    if (!s_trap.run("Form_Load", [this] { m_metrics = DialogSection::readMetrics(s_trap); }))
        return;
    layoutForm();
}

void BackupProblemsForm::layoutForm()
{
    s_trap.run("LayoutForm", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        const DialogSection section(module);
        setWindowTitle(section.text(QStringLiteral("Caption")));
        // The narrowest window holds the button within its borders.
        const int narrowest = m.buttonWidth + 2 * (m.border + m.formBLRBorder);
        const int windowWidth = std::max(section.number(QStringLiteral("Width")), narrowest);

        m_problems->setText(section.text(QStringLiteral("lblProblems")));
        layout.place(m_problems, m.border, m.border, windowWidth - (2 * m.formBLRBorder + 2 * m.border), m.rowHeight);
        const QRect heading = layout.placeOf(m_problems);
        const int row = heading.top() + heading.height() + m.border;
        layout.place(m_messages, m.border, row, heading.width(), 2 * m.rowHeight + m.border);
        const QRect list = layout.placeOf(m_messages);
        m_ok->setText(section.text(QStringLiteral("cmdOK")));
        layout.place(m_ok, list.left() + list.width() - m.buttonWidth, list.top() + list.height() + m.border,
            m.buttonWidth, m.rowHeight);
        const QRect ok = layout.placeOf(m_ok);
        const int height = ok.top() + ok.height() + m.border + m.formTopBorder + m.formBLRBorder;
        const int width = ok.left() + ok.width() + m.border + 2 * m.formBLRBorder;
        layout.resizeOuter(this, width, height);
        const int inner = width - 2 * (m.border + m.formBLRBorder);
        layout.place(m_problems, heading.left(), heading.top(), inner, heading.height());
        layout.place(m_messages, list.left(), list.top(), inner, list.height());
    });
}

} // namespace qv
