#pragma once

#include "platform/automation/AutomationObject.h"

namespace qv {

// A creatable engine class without members.
class Lib : public AutomationObject
{
    Q_OBJECT
public:
    Lib() = default;
};

} // namespace qv
