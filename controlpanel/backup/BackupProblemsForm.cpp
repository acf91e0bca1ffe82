#include "controlpanel/backup/BackupProblemsForm.h"

#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ErrorTrap.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>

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
    // A line wider than the list wraps, so that each reason is read whole without scrolling
    // sideways.
    m_messages->setWordWrap(true);
    m_messages->setTextElideMode(Qt::ElideNone);
    m_messages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messages->setResizeMode(QListView::Adjust);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    connect(m_ok, &QPushButton::clicked, this, [this] { s_trap.run("cmdOK_Click", [this] { accept(); }); });
}

void BackupProblemsForm::showProblems(const QStringList& lines)
{
    formLoad(lines);
    ModalDialog::exec(*this);
}

void BackupProblemsForm::showProblemsWithoutWaiting(const QStringList& lines)
{
    formLoad(lines);
    show();
    raise();
}

void BackupProblemsForm::formLoad(const QStringList& lines)
{
    // The lines go in before the layout, which makes the window wide enough to show them.
    m_messages->clear();
    m_messages->addItems(lines);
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
        // The narrowest window holds the button within its borders, and the list's lines whole.
        const int margins = 2 * (m.border + m.formBLRBorder);
        const int narrowest = std::max<int>(m.buttonWidth + margins, widthToShowLines(layout) + margins);
        const int windowWidth = std::max(section.number(QStringLiteral("Width")), narrowest);

        m_problems->setText(section.text(QStringLiteral("lblProblems")));
        layout.place(m_problems, m.border, m.border, windowWidth - (2 * m.formBLRBorder + 2 * m.border), m.rowHeight);
        const QRect heading = layout.placeOf(m_problems);
        const int row = heading.top() + heading.height() + m.border;
        // Placed at its width first, so that its lines are measured wrapped as they will show.
        layout.place(m_messages, m.border, row, heading.width(), 2 * m.rowHeight + m.border);
        layout.place(m_messages, m.border, row, heading.width(),
            std::max<int>(2 * m.rowHeight + m.border, heightToShowLines(layout)));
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

int BackupProblemsForm::widthToShowLines(const TwipsLayout& layout) const
{
    if (m_messages->count() == 0)
        return 0;
    const int frame = 2 * m_messages->frameWidth();
    int pixels = m_messages->sizeHintForColumn(0) + frame;
    // More lines than the list's rows show: its vertical scroll bar takes a share of the width.
    const int rowsHeight = layout.toPixelsY(2 * m_metrics.rowHeight + m_metrics.border) - frame;
    if (m_messages->count() * m_messages->sizeHintForRow(0) > rowsHeight)
        pixels += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_messages->verticalScrollBar());
    // A window at most two thirds of the screen wide: a longer line wraps.
    const int margins = layout.toPixelsX(2 * (m_metrics.border + m_metrics.formBLRBorder));
    if (const QScreen* shown = screen())
        pixels = std::min(pixels, shown->availableGeometry().width() * 2 / 3 - margins);
    return layout.toTwipsX(pixels);
}

int BackupProblemsForm::heightToShowLines(const TwipsLayout& layout) const
{
    // Each line wrapped as the list wraps it (at a word boundary where there is one, else anywhere)
    // at its width, within an item's text margins and beside the vertical scroll bar.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_messages) + 1;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_messages->verticalScrollBar());
    const int frame = 2 * m_messages->frameWidth();
    const int textWidth = std::max(1, m_messages->width() - frame - scrollBar - 2 * margin);
    const int padding = std::max(0, m_messages->sizeHintForRow(0) - m_messages->fontMetrics().height());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int pixels = frame;
    for (int row = 0; row < m_messages->count(); ++row) {
        QTextLayout text(m_messages->item(row)->text(), m_messages->font());
        text.setTextOption(wrapping);
        qreal height = 0;
        text.beginLayout();
        for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
            line.setLineWidth(textWidth);
            height += line.height();
        }
        text.endLayout();
        pixels += int(std::ceil(height)) + padding;
    }
    // At most half the screen high: more lines scroll.
    if (const QScreen* shown = screen())
        pixels = std::min(pixels, shown->availableGeometry().height() / 2);
    return layout.toTwipsY(pixels);
}

} // namespace qv
