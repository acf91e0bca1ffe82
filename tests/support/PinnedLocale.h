#pragma once

#include "platform/runtime/RegionalSettings.h"

namespace qv::test {

// Pins the regional settings for the lifetime of a test and restores the system's afterwards.
class PinnedLocale
{
public:
    explicit PinnedLocale(const char* name) { RegionalSettings::pin(QLocale(QString::fromLatin1(name))); }
    ~PinnedLocale() { RegionalSettings::unpin(); }
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;
};

} // namespace qv::test
