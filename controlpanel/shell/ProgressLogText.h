#pragma once

#include <QString>

namespace qv {

// The log tab's progress lines, newest first, each ended by a carriage return and a line feed;
// the support message writes them to "Process Log.txt".
class ProgressLogText
{
public:
    virtual ~ProgressLogText() = default;
    virtual QString progressLogText() const = 0;
};

} // namespace qv
