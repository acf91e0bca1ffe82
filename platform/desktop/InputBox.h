#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace qv {

// Every input box of the system goes through here. It returns the text entered, or empty text
// when the user cancels. Tests queue the texts in order; in a headless run a box with no queued
// text is reported (UnansweredPrompts) and returns empty text, as a cancel would.
class InputBox
{
public:
    struct Prompt
    {
        QString prompt;
        QString title;
        QString defaultText;
    };

    // An empty title means the program's title.
    static QString show(
        const QString& prompt, const QString& title = {}, const QString& defaultText = {}, QWidget* parent = nullptr);

    static void queueAnswer(const QString& text);
    static void clearAnswers();
    static QList<Prompt> takePrompts();
};

} // namespace qv
