/*
 * Ends the process when the step named in the environment has been reached the given number of
 * times; the countdown lives in a static and so spans calls.
 */
#include "platform/runtime/KillPoint.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>

namespace qv {

namespace {
    struct Armed
    {
        QByteArray step;
        int times = 1;
    };

    Armed fromEnvironment()
    {
        const QByteArray value = qgetenv("QV_KILL_AT");
        const qsizetype mark = value.indexOf('#');
        // save#3 fires on the third arrival; save#0 and save#x fall back to the first.
        if (mark < 0)
            return { value, 1 };
        bool ok = false;
        const int times = value.mid(mark + 1).toInt(&ok);
        return { value.left(mark), ok && times > 0 ? times : 1 };
    }
} // namespace

void KillPoint::reach(const char* step)
{
    static Armed armed = fromEnvironment();
    if (armed.step.isEmpty() || armed.step != step)
        return;
    if (--armed.times == 0)
        std::raise(SIGKILL);
}

} // namespace qv
