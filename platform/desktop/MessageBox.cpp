/*
 * Asks a question through a QMessageBox unless its answer comes from elsewhere first. show()
 * records the prompt, then looks in order at the queued answers, the route for a server off the
 * display and the headless fallback before it opens a box. The helpers translate the class's own
 * enumerations to Qt's, and safeAnswer() stands in wherever no offered button was chosen. notice()
 * takes a shorter path: it leaves the queued answers alone and returns while its window is still
 * open.
 */
#include "platform/desktop/MessageBox.h"

#include "platform/desktop/ServerDisplay.h"
#include "platform/desktop/ServerMessageBox.h"
#include "platform/desktop/UnansweredPrompts.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <variant>

namespace qv {

namespace {

    // One queue holds both kinds of answer, so buttons and persons are used in the order they were
    // queued.
    QQueue<std::variant<MessageBox::Button, MessageBox::Person>> s_answers;
    QList<MessageBox::Prompt> s_prompts;

    // The order matters: the first button is the default when the caller names none.
    QList<MessageBox::Button> buttonsOf(MessageBox::Buttons buttons)
    {
        using B = MessageBox::Button;
        switch (buttons) {
        case MessageBox::Buttons::Ok:
            return { B::Ok };
        case MessageBox::Buttons::OkCancel:
            return { B::Ok, B::Cancel };
        case MessageBox::Buttons::YesNo:
            return { B::Yes, B::No };
        case MessageBox::Buttons::YesNoCancel:
            return { B::Yes, B::No, B::Cancel };
        }
        return { B::Ok };
    }

    QMessageBox::StandardButton standardButton(MessageBox::Button button)
    {
        switch (button) {
        case MessageBox::Button::Ok:
            return QMessageBox::Ok;
        case MessageBox::Button::Cancel:
            return QMessageBox::Cancel;
        case MessageBox::Button::Yes:
            return QMessageBox::Yes;
        case MessageBox::Button::No:
            return QMessageBox::No;
        }
        return QMessageBox::Ok;
    }

    QMessageBox::Icon standardIcon(MessageBox::Icon icon)
    {
        switch (icon) {
        case MessageBox::Icon::None:
            return QMessageBox::NoIcon;
        case MessageBox::Icon::Critical:
            return QMessageBox::Critical;
        case MessageBox::Icon::Question:
            return QMessageBox::Question;
        case MessageBox::Icon::Exclamation:
            return QMessageBox::Warning;
        case MessageBox::Icon::Information:
            return QMessageBox::Information;
        }
        return QMessageBox::NoIcon;
    }

} // namespace

// YesNoCancel gives Cancel, YesNo gives No, and Ok alone gives Ok.
MessageBox::Button MessageBox::safeAnswer(Buttons buttons)
{
    const QList<Button> offered = buttonsOf(buttons);
    if (offered.contains(Button::Cancel))
        return Button::Cancel;
    if (offered.contains(Button::No))
        return Button::No;
    return Button::Ok;
}

MessageBox::Button MessageBox::show(const QString& text, Buttons buttons, const QString& title, Icon icon,
    std::optional<Button> defaultButton, QWidget* parent)
{
    const QList<Button> offered = buttonsOf(buttons);
    Prompt prompt { text, title.isEmpty() ? QGuiApplication::applicationDisplayName() : title, buttons, icon,
        defaultButton.value_or(offered.first()) };
    // Recorded before an answer is looked for, so takePrompts() also lists boxes that never open.
    s_prompts.append(prompt);

    // Stays empty unless a person was queued. A set one skips the server and headless checks
    // below, so a real box opens even there.
    Person person;
    if (!s_answers.isEmpty()) {
        if (std::holds_alternative<Person>(s_answers.head())) {
            person = std::get<Person>(s_answers.dequeue());
        } else {
            // The answer is used up even when it does not fit, so later answers stay in step with
            // their boxes. A queued Yes for an OkCancel box is reported and gives Cancel.
            const Button answer = std::get<Button>(s_answers.dequeue());
            if (offered.contains(answer))
                return answer;
            UnansweredPrompts::report(
                QStringLiteral("message box \"%1\" got a queued answer it does not offer").arg(text));
            return safeAnswer(buttons);
        }
    }
    // A server keeps off the display: a child process shows its box.
    if (!person && ServerDisplay::isOffDisplay())
        return ServerMessageBox::show(prompt);
    if (!person && UnansweredPrompts::isHeadless()) {
        UnansweredPrompts::report(QStringLiteral("message box \"%1\"").arg(text));
        return safeAnswer(buttons);
    }

    QMessageBox box(standardIcon(icon), prompt.title, text, QMessageBox::NoButton, parent);
    for (Button button : offered)
        box.addButton(standardButton(button));
    box.setDefaultButton(standardButton(prompt.defaultButton));
    // Escape and the window's close box count as this button, so closing a YesNo box returns No.
    box.setEscapeButton(standardButton(safeAnswer(buttons)));
    if (person) {
        // The timer fires once exec() below runs its event loop; a direct call here would reach
        // the person before the box is open.
        QTimer::singleShot(0, &box, [person, target = QPointer<QMessageBox>(&box)] {
            if (target)
                person(*target);
        });
    }
    const auto clicked = QMessageBox::StandardButton(box.exec());
    // Translates Qt's button back by comparing it with the offered ones; a result that matches
    // none of them becomes the safe answer.
    for (Button button : offered) {
        if (standardButton(button) == clicked)
            return button;
    }
    return safeAnswer(buttons);
}

QMessageBox* MessageBox::notice(const QString& text, const QString& title, Icon icon, QWidget* parent)
{
    Prompt prompt { text, title.isEmpty() ? QGuiApplication::applicationDisplayName() : title, Buttons::Ok, icon,
        Button::Ok };
    s_prompts.append(prompt);
    // The result is null here, so a caller has to test it before use.
    if (UnansweredPrompts::isHeadless())
        return nullptr;
    auto* box = new QMessageBox(standardIcon(icon), prompt.title, text, QMessageBox::Ok, parent);
    // The box deletes itself when it closes, so a caller that keeps the pointer needs one that
    // notices, such as QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}

void MessageBox::queueAnswer(Button answer)
{
    s_answers.enqueue(answer);
}

void MessageBox::queueAnswer(Person person)
{
    s_answers.enqueue(std::move(person));
}

void MessageBox::clearAnswers()
{
    s_answers.clear();
}

qsizetype MessageBox::pendingAnswers()
{
    return s_answers.size();
}

QList<MessageBox::Prompt> MessageBox::takePrompts()
{
    return std::exchange(s_prompts, {});
}

} // namespace qv
