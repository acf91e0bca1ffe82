/*
 * Runs a dialog and, when an answer is queued, has that answer act on it once it is open; without
 * one, a headless run rejects the dialog unopened. Answers and titles are static, and a title is
 * recorded even for a dialog that never opens.
 */
#include "platform/desktop/ModalDialog.h"

#include "platform/desktop/UnansweredPrompts.h"

#include <QDialog>
#include <QPointer>
#include <QQueue>
#include <QTimer>

namespace qv {

namespace {

    QQueue<ModalDialog::Answer> s_answers;
    QStringList s_shown;

} // namespace

int ModalDialog::exec(QDialog& dialog)
{
    s_shown.append(dialog.windowTitle());
    if (!s_answers.isEmpty()) {
        // The answer runs inside the dialog's own event loop, once the dialog shows.
        QTimer::singleShot(0, &dialog, [answer = s_answers.dequeue(), target = QPointer<QDialog>(&dialog)] {
            if (target)
                answer(*target);
        });
        return dialog.exec();
    }
    if (UnansweredPrompts::isHeadless()) {
        UnansweredPrompts::report(QStringLiteral("dialog \"%1\"").arg(dialog.windowTitle()));
        // reject() is virtual and works on a dialog that was never shown, so a dialog's own
        // override runs here too.
        dialog.reject();
        return dialog.result();
    }
    return dialog.exec();
}

void ModalDialog::queueAnswer(Answer answer)
{
    s_answers.enqueue(std::move(answer));
}

void ModalDialog::clearAnswers()
{
    s_answers.clear();
}

qsizetype ModalDialog::pendingAnswers()
{
    return s_answers.size();
}

QStringList ModalDialog::takeShown()
{
    return std::exchange(s_shown, {});
}

} // namespace qv
