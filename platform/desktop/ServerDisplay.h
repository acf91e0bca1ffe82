#pragma once

namespace qv {

// A server program is started by the session bus, whose environment may have no display (a bus
// started outside the desktop session). Called before the application object is made, this lets
// such a server run on the offscreen platform: its few message boxes are then reported as
// unanswered prompts instead of aborting the program.
class ServerDisplay
{
public:
    static void fallBackToOffscreenWithoutDisplay();
};

} // namespace qv
