#pragma once

#include "platform/automation/AutomationObject.h"

namespace qv {

// A class without members: creating one starts the configuration server. Clients hold it until
// they hold the root.
class Dummy : public AutomationObject
{
    Q_OBJECT
public:
    Dummy() = default;
};

} // namespace qv
