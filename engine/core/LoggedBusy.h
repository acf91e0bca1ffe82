#pragma once

#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Error.h"

namespace qv {

// A busy failure (a file another program holds locked) that was logged where it was met: no trap
// logs it again. What failed because of it goes on as its trap says, unless a PassesOn lives: then
// every trap of the thread lets it through to the operation that opened that scope (an item of a
// run), which fails as a whole without a line about the steps the hold kept from being done.
class LoggedBusy : public outlook::Error, public ErrorTrap::Logged
{
public:
    explicit LoggedBusy(const outlook::Error& failure)
        : outlook::Error(failure)
    {
    }

    class PassesOn : public ErrorTrap::PassOn
    {
    public:
        PassesOn();
    };
};

} // namespace qv
