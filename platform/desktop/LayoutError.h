#pragma once

#include "platform/runtime/NumberedError.h"

namespace qv {

// A layout that cannot be made: a 16-bit metric sum out of range (6, "Overflow") or a negative
// size for a control (380, "Invalid property value"). It ends the layout routine, whose trap logs
// it with that number and description like any other run-time failure.
class LayoutError : public NumberedError
{
public:
    enum Number : qint32 { Overflow = 6, InvalidPropertyValue = 380 };

    static LayoutError overflow() { return LayoutError(Overflow, QStringLiteral("Overflow")); }
    static LayoutError invalidPropertyValue()
    {
        return LayoutError(InvalidPropertyValue, QStringLiteral("Invalid property value"));
    }

private:
    using NumberedError::NumberedError;
};

} // namespace qv
