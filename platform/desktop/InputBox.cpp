/*
 * Records each request, then takes the text from the first source that applies: a queued answer,
 * the empty text of a headless run, or a real dialog. The queue and the record are static, so all
 * callers share them until clearAnswers() and takePrompts() empty them.
 */
#include "platform/desktop/InputBox.h"

#include "platform/desktop/UnansweredPrompts.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QQueue>

namespace qv {

namespace {

    QQueue<QString> s_answers;
    QList<InputBox::Prompt> s_prompts;

} // namespace

QString InputBox::show(const QString& prompt, const QString& title, const QString& defaultText, QWidget* parent)
{
    const QString shownTitle = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    s_prompts.append({ prompt, shownTitle, defaultText });
    if (!s_answers.isEmpty())
        return s_answers.dequeue();
    if (UnansweredPrompts::isHeadless()) {
        UnansweredPrompts::report(QStringLiteral("input box \"%1\"").arg(prompt));
        return {};
    }
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, shownTitle, prompt, QLineEdit::Normal, defaultText, &accepted);
    // OK on an empty field gives empty text as well, so isEmpty() does not tell it from a cancel.
    return accepted ? text : QString();
}

void InputBox::queueAnswer(const QString& text)
{
    s_answers.enqueue(text);
}

void InputBox::clearAnswers()
{
    s_answers.clear();
}

QList<InputBox::Prompt> InputBox::takePrompts()
{
    return std::exchange(s_prompts, {});
}

} // namespace qv
