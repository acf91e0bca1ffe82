#pragma once

namespace qv {

class AutomationServer;

// The period stores' automation classes (Period), and the periods the history makes.
class PeriodClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
