#pragma once

#include <QString>
#include <exception>

namespace qv {

// A value that cannot be had now because another program (the mail client, as a rule) holds a store
// file locked: a busy failure of the mail client's files read in this process, or the engine's
// answer to a call it could not answer for that reason (an automation error with that failure's
// text). Such a value is not known now, and is shown as such: never a default in its place, never
// a blank.
class BusyAnswer
{
public:
    static bool is(const std::exception& failure);

    // What a person is shown in place of such a value; in a narrow cell of a grid, a short form.
    static QString shownText();
    static QString shortText();

    // The text that `text` makes of a value read from the engine, or `busy` when the value cannot be
    // had now; any other failure passes on.
    template <typename F> static QString textOr(F&& text, const QString& busy = shownText())
    {
        try {
            return text();
        } catch (const std::exception& failure) {
            if (!is(failure))
                throw;
        }
        return busy;
    }
};

} // namespace qv
