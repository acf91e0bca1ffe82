#pragma once

#include "controlpanel/shell/MailClientWait.h"
#include "interfaces/HistoryRef.h"

#include <QString>
#include <exception>

namespace qv {

// A value that cannot be had now, or an action that cannot be done now, because another program
// holds a store file locked: a busy failure of the mail client's files read in this process, or the
// engine's answer to a call it could not answer for that reason (an automation error with that
// failure's text, which names the file). The person is told what is busy (the mail client's mailbox,
// or an archive store file and its period) and what to do: never a default in its place, never a
// blank, never one file's words for another's. The archive, when given, names the period of a held
// archive store file.
class BusyAnswer
{
public:
    static bool is(const std::exception& failure);

    // What a person is shown in place of a value that the failure keeps from being had now.
    static QString shownText(const std::exception& failure, const HistoryRef& archive = {});
    // The same for a failure known to be of the mail client's mailbox.
    static QString shownText();
    // That the action (a button's caption, say) could not be done now for the failure.
    static QString actionText(const QString& action, const std::exception& failure, const HistoryRef& archive = {});
    // The short form for a narrow cell of a grid.
    static QString shortText();

    // The text that `text` makes of a value read from the engine, or what is busy when the value
    // cannot be had now; any other failure passes on. A busy answer counts against the step's bound
    // (MailClientWait).
    template <typename F> static QString textOr(F&& text, const HistoryRef& archive = {})
    {
        try {
            return text();
        } catch (const std::exception& failure) {
            if (!is(failure))
                throw;
            MailClientWait::metHold();
            return shownText(failure, archive);
        }
    }
    // The same with fixed words for a busy value (shortText() in a narrow cell); once the step has
    // used up its bound on holds, the value is not read in it but is busy at once.
    template <typename F> static QString textOr(F&& text, const QString& busy)
    {
        if (MailClientWait::spent())
            return busy;
        try {
            return text();
        } catch (const std::exception& failure) {
            if (!is(failure))
                throw;
            MailClientWait::metHold();
        }
        return busy;
    }

private:
    struct Held
    {
        QString what;
        QString toDo;
    };
    static Held held(const std::exception& failure, const HistoryRef& archive);
    static QString notKnown(const Held& busy);
};

} // namespace qv
