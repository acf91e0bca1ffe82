#pragma once

#include <QString>
#include <functional>

namespace qv {

// What happens to a prompt (message box, input box, file dialog) that nobody can answer: in a
// headless run (the offscreen or minimal platform, or no widget application at all) with no
// queued answer, the prompt is not shown; it is reported here, loudly, and the caller gets the
// safe answer. Tests read the count or install a handler that fails the test.
class UnansweredPrompts
{
public:
    // True when no person can answer a prompt in this process.
    static bool isHeadless();

    // Logs the prompt with qCritical, counts it and calls the handler.
    static void report(const QString& what);
    static int count();
    static void reset();
    // Called with a description of each unanswered prompt; an empty function removes it.
    static void setHandler(std::function<void(const QString&)> handler);
};

} // namespace qv
