#pragma once

#include <QByteArray>

namespace qv::test {

// Sets TZ for the lifetime of a test (a zone with daylight saving, say) and restores the
// process's own zone afterwards. Local time conversions follow a change of TZ at once.
class PinnedTimeZone
{
public:
    explicit PinnedTimeZone(const char* zone);
    ~PinnedTimeZone();
    PinnedTimeZone(const PinnedTimeZone&) = delete;
    PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

private:
    bool m_hadTz = false;
    QByteArray m_tz;
};

} // namespace qv::test
