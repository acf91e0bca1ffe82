#pragma once

#include "controlpanel/shell/MailClientWait.h"
#include "interfaces/ErrorTrap.h"

#include <QString>
#include <exception>
#include <optional>

class QAbstractButton;
class QWidget;

namespace qv {

// An action of the person's that reads or sets the mail client's files on the window's thread: its
// waits for another program's hold last MailClientWait::boundMs in all, so that the window answers
// again at once. A file found busy (BusyAnswer::is) fails the action, which the routine's trap logs
// once, as every failure of the routine is, and the person is told what is busy and what to do
// (BusyAnswer::actionText), rather than left with nothing.
class BusyTold
{
public:
    // Runs the routine's body under the trap; false when it failed. `action` is what the person asked
    // for, in their words (a button's caption); a busy failure is told in a message over parent.
    template <typename F>
    static bool run(const ErrorTrap& trap, QAnyStringView routine, const QString& action, QWidget* parent, F&& body)
    {
        std::optional<QString> busy;
        bool done = false;
        {
            const MailClientWait wait;
            done = trap.run(routine, [&] {
                try {
                    body();
                } catch (const std::exception& failure) {
                    busy = textFor(action, failure);
                    throw;
                }
            });
        }
        if (busy)
            tell(*busy, parent);
        return done;
    }

    // A button's caption as the person reads it: without its shortcut marks.
    static QString captionOf(const QAbstractButton& button);

    // What the person is told of a busy failure of the action; none for another failure.
    static std::optional<QString> textFor(const QString& action, const std::exception& failure);
    static void tell(const QString& text, QWidget* parent);
};

} // namespace qv
