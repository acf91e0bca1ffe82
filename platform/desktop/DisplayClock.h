#pragma once

#include <QtGlobal>
#include <optional>

namespace qv {

// The clock the display stamps input with. An X server stamps every event with its own
// milliseconds (32 bits, wrapping), which need not be this machine's clock: the display may be
// another machine's (ssh -X) or run in a time namespace of its own. Its time now is had by a round
// trip, as the window system's conventions have it: a zero-length change of a property on a window
// of a connection of this clock's own, whose PropertyNotify carries the server's time.
class DisplayClock
{
public:
    // How long a round trip may take before the time is taken as unknown.
    static constexpr int answerWaitMs = 1000;

    // The display's time now; none on a platform other than X, or when the server does not answer
    // within answerWaitMs.
    static std::optional<quint32> now();
    // Whether stamp comes after (or at) since, on the display's wrapping clock.
    static bool isAtOrAfter(quint32 stamp, quint32 since) { return quint32(stamp - since) < 0x80000000u; }
};

} // namespace qv
