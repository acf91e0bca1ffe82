#include "platform/desktop/ServerDisplay.h"

namespace qv {

namespace {

    bool s_offDisplay = false;

} // namespace

ServerDisplay::ServerDisplay(int argc, char** argv)
{
    // A platform named on the command line goes before QT_QPA_PLATFORM, which stays for the
    // programs the server starts.
    for (int i = 0; i < argc; ++i)
        m_arguments.emplace_back(argv[i]);
    m_arguments.emplace_back("-platform");
    m_arguments.emplace_back("offscreen");
    for (QByteArray& argument : m_arguments)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
    m_count = int(m_arguments.size());
    s_offDisplay = true;
}

bool ServerDisplay::isOffDisplay()
{
    return s_offDisplay;
}

} // namespace qv
