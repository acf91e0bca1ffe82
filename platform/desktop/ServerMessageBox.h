#pragma once

#include "platform/desktop/MessageBox.h"

#include <QString>
#include <functional>
#include <optional>

namespace qv {

// A message box of a server that keeps off the display (ServerDisplay), shown by a child process:
// the server's own program run again for that box alone, on the display the session gave the
// server. The server waits for the answer and serves its calls meanwhile, as it would while a box
// of its own were open. A box that cannot be shown (no display, or the display ended while it was
// up) is handed to the unshown handler, and the caller gets the box's safe answer.
class ServerMessageBox
{
public:
    // First in a server's main: in the child run for a box, shows the box and gives the status to
    // end with (the answer is written to standard output); nothing in the server itself.
    static std::optional<int> showIfAsked(int argc, char** argv);

    // Shows the box through a child process.
    static MessageBox::Button show(const MessageBox::Prompt& prompt);

    // Where the text of a box that could not be shown goes (the server's error log); by default
    // the developer log only. An empty function restores that.
    static void setUnshownHandler(std::function<void(const QString& text)> handler);
};

} // namespace qv
