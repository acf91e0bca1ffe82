#pragma once

#include <QString>

namespace qv {

// Whether a desktop program can open its display, asked before the application object is made:
// without one, the toolkit would end the program on a signal after a line of its own. The program
// can then say why it does not start and end with a failure instead.
class DesktopDisplay
{
public:
    // True when a display can be opened (or another platform than X is asked for); otherwise false,
    // with why set to a sentence that names what is missing.
    static bool canOpen(QString* why = nullptr);
};

} // namespace qv
