#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace qv {

// Every message box of the system goes through here, so that tests can answer it. Tests queue
// answers in order with queueAnswer(); a box with a queued button is not shown and returns it, while
// a box with a queued person shows, and the person acts on it inside its own event loop (waits,
// clicks its buttons) as someone in front of it would. In a headless run a box with no queued
// answer is reported (UnansweredPrompts) and returns the safe answer: Cancel, else No, else OK. It
// never blocks unless a queued person keeps it open.
class MessageBox
{
public:
    enum class Button { Ok, Cancel, Yes, No };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Icon { None, Critical, Question, Exclamation, Information };

    struct Prompt
    {
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        Button defaultButton = Button::Ok;
    };

    // An empty title means the program's title; without a default button the first one is.
    static Button show(const QString& text, Buttons buttons = Buttons::Ok, const QString& title = {},
        Icon icon = Icon::None, std::optional<Button> defaultButton = {}, QWidget* parent = nullptr);

    // A message that waits for nobody: a window of its own with an OK button, shown and left to the
    // person while the program goes on. The window closes itself when OK is pressed; the caller may
    // close it sooner. Recorded for takePrompts() as any box; nothing is reported unanswered, since
    // nothing waits on it. Not shown in a headless run.
    static QMessageBox* notice(const QString& text, const QString& title = {}, Icon icon = Icon::Information,
        QWidget* parent = nullptr);

    using Person = std::function<void(QMessageBox&)>;

    // Test hooks: the answers for the next boxes, in order, and the boxes asked since the last take.
    static void queueAnswer(Button answer);
    static void queueAnswer(Person person);
    static void clearAnswers();
    static qsizetype pendingAnswers();
    static QList<Prompt> takePrompts();

    static Button safeAnswer(Buttons buttons);
};

} // namespace qv
