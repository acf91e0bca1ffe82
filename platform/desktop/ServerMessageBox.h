#pragma once

#include "platform/desktop/MessageBox.h"

#include <QString>
#include <functional>
#include <optional>

namespace qv {

// A message box of a server that keeps off the display (ServerDisplay), shown by a child process:
// the server's own program run again for that box alone, on the display the session gave the
// server. A box that only tells (its one button OK) is not waited for: the server goes on at once,
// and a box of the same text still up is not shown again. A box that asks is waited for, the
// server serving its calls meanwhile. A box ends with its server, however that ends (a kill
// included). A box that cannot be shown (no display, or the display ended while it was up) is
// handed to the unshown handler, and the caller of a box that asks gets its safe answer.
class ServerMessageBox
{
public:
    // First in a server's main: in the child run for a box, shows the box and gives the status to
    // end with (the answer is written to standard output); nothing in the server itself.
    static std::optional<int> showIfAsked(int argc, char** argv);

    // Shows the box through a child process; OK at once for a box that only tells.
    static MessageBox::Button show(const MessageBox::Prompt& prompt);

    // Where the text of a box that could not be shown goes (the server's error log); by default
    // the developer log only. An empty function restores that.
    static void setUnshownHandler(std::function<void(const QString& text)> handler);
};

} // namespace qv
