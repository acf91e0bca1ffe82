#pragma once

#include <QByteArray>
#include <vector>

namespace qv {

// A server program is started by the session bus and lives until its clients or its bus go. It
// never opens the display itself: a display that ends (the person logs out) would end every
// program connected to it, and a server's work (a configuration not yet saved) with it. It runs on
// the offscreen platform, and a message box it must show is shown by a child process on the
// display the session gave it (ServerMessageBox). The environment stays as it was given, so that
// the programs it starts see the display.
//
// Made in main before the application object, which takes its arguments:
//
//   qv::ServerDisplay display(argc, argv);
//   QApplication app(display.argumentCount(), display.arguments());
class ServerDisplay
{
public:
    ServerDisplay(int argc, char** argv);
    ServerDisplay(const ServerDisplay&) = delete;
    ServerDisplay& operator=(const ServerDisplay&) = delete;

    // The program's arguments with the offscreen platform asked; they live as long as this object.
    int& argumentCount() { return m_count; }
    char** arguments() { return m_pointers.data(); }

    // True in a server process that keeps off the display: its message boxes go to a child.
    static bool isOffDisplay();

private:
    std::vector<QByteArray> m_arguments;
    std::vector<char*> m_pointers;
    int m_count = 0;
};

} // namespace qv
