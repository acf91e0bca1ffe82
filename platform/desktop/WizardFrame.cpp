/*
 * Walks a list of pages by an index that is -1 until start. A step runs the current page's leave
 * routine, then enter moves the index, runs the new page's load and shows its panel, all within
 * the click. Add at least one page before start, which otherwise does nothing. The button states
 * are set partly before and partly after the routines, and that order matters.
 */
#include "platform/desktop/WizardFrame.h"

#include <QPushButton>

namespace qv {

WizardFrame::WizardFrame(QWidget* parent)
    : QDialog(parent)
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_previous(new QPushButton(tr("< Previous"), this))
    , m_next(new QPushButton(tr("Next >"), this))
    , m_finishButton(new QPushButton(tr("Finish"), this))
{
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_previous->setObjectName(QStringLiteral("cmdPrev"));
    m_next->setObjectName(QStringLiteral("cmdNext"));
    m_finishButton->setObjectName(QStringLiteral("cmdFinish"));
    // No button is a default one: Enter in a page's field must not move the wizard on.
    for (QPushButton* button : { m_cancel, m_previous, m_next, m_finishButton }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_cancel, &QPushButton::clicked, this, &WizardFrame::cancel);
    connect(m_previous, &QPushButton::clicked, this, &WizardFrame::previous);
    connect(m_next, &QPushButton::clicked, this, &WizardFrame::next);
    connect(m_finishButton, &QPushButton::clicked, this, &WizardFrame::finish);
}

WizardFrame::~WizardFrame() = default;

void WizardFrame::addPage(Page page)
{
    m_pages.append(std::move(page));
}

void WizardFrame::setFinishRoutine(std::function<void()> finish)
{
    m_finish = std::move(finish);
}

// An empty routine is skipped, since calling an empty std::function throws; a page may therefore
// leave out the routines it does not need.
void WizardFrame::run(const std::function<void()>& routine)
{
    if (routine)
        routine();
}

// The index moves before load runs, so currentKey called from load already names the new page. A
// panel that is unset or has been destroyed is passed over, and the page becomes current all the
// same.
void WizardFrame::enter(int index)
{
    m_current = index;
    const Page& page = m_pages.at(index);
    run(page.load);
    if (page.panel) {
        page.panel->show();
        page.panel->raise();
    }
}

void WizardFrame::start()
{
    if (m_pages.isEmpty())
        return;
    // Set before enter, so that a load which turns Next off has the last word.
    m_next->setEnabled(true);
    m_previous->setEnabled(false);
    m_finishButton->setEnabled(false);
    enter(0);
}

QString WizardFrame::currentKey() const
{
    return m_current >= 0 ? m_pages.at(m_current).key : QString();
}

void WizardFrame::setNextEnabled(bool enabled)
{
    m_next->setEnabled(enabled);
}

void WizardFrame::next()
{
    // Past the last page (or before the first) there is nowhere to go, and the buttons keep their
    // states: a disabled Next stays so, and the first page's gate is never bypassed.
    const int last = int(m_pages.size()) - 1;
    if (m_current < 0 || m_current >= last)
        return;
    // Enabled ahead of the routines so that a load can still gate Next; setting it afterwards
    // would undo the gate. With three pages, stepping from 0 to 1 turns Finish off again, while
    // stepping from 1 to 2 keeps Finish and turns Next off, whatever load chose.
    m_next->setEnabled(true);
    m_previous->setEnabled(true);
    m_finishButton->setEnabled(true);
    run(m_pages.at(m_current).leaveForward);
    enter(m_current + 1);
    if (m_current == last)
        m_next->setEnabled(false);
    else
        m_finishButton->setEnabled(false);
}

void WizardFrame::previous()
{
    if (m_current <= 0)
        return;
    m_next->setEnabled(true);
    m_previous->setEnabled(true);
    // A step back can never end on the last page, so Finish goes off without a check.
    m_finishButton->setEnabled(false);
    run(m_pages.at(m_current).leaveBack);
    enter(m_current - 1);
    if (m_current == 0)
        m_previous->setEnabled(false);
}

void WizardFrame::finish()
{
    // The slot is public and can be called without the button, so the page is checked here too.
    if (m_current >= 0 && m_current == m_pages.size() - 1)
        run(m_finish);
}

void WizardFrame::cancel()
{
    // Goes through the window's close event, as its close box does.
    close();
}

QPushButton* WizardFrame::cancelButton() const
{
    return m_cancel;
}

QPushButton* WizardFrame::previousButton() const
{
    return m_previous;
}

QPushButton* WizardFrame::nextButton() const
{
    return m_next;
}

QPushButton* WizardFrame::finishButton() const
{
    return m_finishButton;
}

} // namespace qv
