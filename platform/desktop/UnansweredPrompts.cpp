/*
 * Keeps one process-wide count and one handler for prompts nobody could answer; report raises the
 * count before it logs and calls the handler, so a handler that reads the count finds its own
 * prompt included.
 */
#include "platform/desktop/UnansweredPrompts.h"

#include "platform/desktop/DesktopLog.h"

#include <QApplication>

namespace qv {

namespace {

    int s_count = 0;

    std::function<void(const QString&)>& handler()
    {
        static std::function<void(const QString&)> s_handler;
        return s_handler;
    }

} // namespace

bool UnansweredPrompts::isHeadless()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void UnansweredPrompts::report(const QString& what)
{
    ++s_count;
    qCCritical(lcDesktop).noquote() << "Unanswered prompt in a headless run:" << what;
    if (handler())
        handler()(what);
}

int UnansweredPrompts::count()
{
    return s_count;
}

// Clears the count alone: an installed handler stays until setHandler replaces it.
void UnansweredPrompts::reset()
{
    s_count = 0;
}

void UnansweredPrompts::setHandler(std::function<void(const QString&)> newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace qv
