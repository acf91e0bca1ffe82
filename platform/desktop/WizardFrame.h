#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

class QPushButton;

namespace qv {

// The frame of a wizard: pages shown one over another, and four buttons (Cancel, Previous, Next,
// Finish) that the caller places (the frame lays nothing out). Unlike QWizard, each page has
// routines of its own that run as it is reached and left, whichever way:
// - load runs before the page is shown, and may gate Next (setNextEnabled) - the first page's
//   gate is the only one: it holds Next until the page has what it needs;
// - leaveForward runs when Next leaves the page, leaveBack when Previous leaves it.
// Each step is taken whatever the routines do: a leave routine cannot hold the user on its page,
// and the routines catch their own failures. Showing a page shows its panel and raises it over
// the others; it hides nothing (the leave routines hide what they want hidden).
class WizardFrame : public QDialog
{
    Q_OBJECT
public:
    struct Page
    {
        QString key;
        QPointer<QWidget> panel;
        std::function<void()> load;
        std::function<void()> leaveForward;
        std::function<void()> leaveBack;
    };

    explicit WizardFrame(QWidget* parent = nullptr);
    ~WizardFrame() override;

    void addPage(Page page);
    // Runs on Finish on the last page; it is expected to close the window.
    void setFinishRoutine(std::function<void()> finish);

    // Shows the first page: Next on (then gated by the page's load), Previous and Finish off.
    void start();

    // The key of the page on show; empty before start().
    QString currentKey() const;
    void setNextEnabled(bool enabled);

    QPushButton* cancelButton() const;
    QPushButton* previousButton() const;
    QPushButton* nextButton() const;
    QPushButton* finishButton() const;

public Q_SLOTS:
    void next();
    void previous();
    void finish();
    void cancel();

private:
    void enter(int index);
    static void run(const std::function<void()>& routine);

    QList<Page> m_pages;
    std::function<void()> m_finish;
    int m_current = -1;
    QPushButton* m_cancel;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_finishButton;
};

} // namespace qv
