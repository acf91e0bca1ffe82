/*
 * Swaps TZ and later restores it, keeping unset apart from empty, with tzset() after each change
 * to make it effective.
 */
#include "tests/support/PinnedTimeZone.h"

#include <QtGlobal>
#include <ctime>

namespace qv::test {

PinnedTimeZone::PinnedTimeZone(const char* zone)
    : m_hadTz(qEnvironmentVariableIsSet("TZ"))
    , m_tz(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

PinnedTimeZone::~PinnedTimeZone()
{
    if (m_hadTz)
        qputenv("TZ", m_tz);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace qv::test
