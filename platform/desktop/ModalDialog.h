#pragma once

#include <QStringList>
#include <functional>

class QDialog;

namespace qv {

// Every modal window that a program lays out itself goes through here, so that tests can answer it
// as they answer a message box. Tests queue answers in order; an answer is called with the dialog
// once it is showing and acts on it as a person would (clicks, keys, or nothing, to let a
// countdown run out); the dialog's own buttons or timers then close it. In a headless run a dialog
// with no queued answer is reported (UnansweredPrompts) and closed at once as by its close box,
// which every dialog treats as its safe answer. It never blocks a headless run.
class ModalDialog
{
public:
    using Answer = std::function<void(QDialog&)>;

    // Shows the dialog modally and returns its result (QDialog::Accepted or Rejected, or what the
    // dialog passed to done()).
    static int exec(QDialog& dialog);

    // Test hooks: the answers for the next dialogs, in order, and the titles of the dialogs shown
    // since the last take.
    static void queueAnswer(Answer answer);
    static void clearAnswers();
    static qsizetype pendingAnswers();
    static QStringList takeShown();
};

} // namespace qv
