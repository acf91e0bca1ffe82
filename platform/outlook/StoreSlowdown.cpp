/*
 * Each hook reads its delay on its first call into a function-local static and then sleeps the
 * calling thread for that long, so a later change to the environment has no effect.
 */
#include "platform/outlook/StoreSlowdown.h"

#include <QThread>
#include <QtGlobal>

namespace qv::outlook {

namespace {
    // Gives 0, meaning no delay, when the variable is unset, not an integer or negative: "250"
    // gives 250, "-5" gives 0.
    int fromEnvironment(const char* name)
    {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        return ok && value > 0 ? value : 0;
    }
} // namespace

void StoreSlowdown::rowRead()
{
    static const int delayUs = fromEnvironment("QV_STORE_ROW_DELAY_US");
    if (delayUs > 0)
        QThread::usleep(static_cast<unsigned long>(delayUs));
}

void StoreSlowdown::committed()
{
    static const int delayMs = fromEnvironment("QV_STORE_COMMIT_DELAY_MS");
    if (delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));
}

void StoreSlowdown::blockCopied()
{
    static const int delayUs = fromEnvironment("QV_STORE_BLOCK_DELAY_US");
    if (delayUs > 0)
        QThread::usleep(static_cast<unsigned long>(delayUs));
}

} // namespace qv::outlook
