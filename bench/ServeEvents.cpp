#include "bench/ServeEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace qv::bench {

bool serveUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // Wakes the wait now and then, so that the time limit is seen with no event coming.
    QTimer wake;
    wake.start(50);
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace qv::bench
