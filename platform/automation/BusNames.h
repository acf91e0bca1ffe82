#pragma once

#include <QString>

namespace qv {

// The bus's rules for the texts that become names on it: bus names, object paths and member
// names. libdbus ends the process on a malformed one, so every text that comes from a caller is
// checked here before it reaches the bus.
class BusNames
{
public:
    static bool isBusName(QStringView name);
    static bool isObjectPath(QStringView path);
    static bool isMemberName(QStringView name);

    // Each throws AutomationError 5 (invalid procedure call) naming the text when it breaks the rule.
    static void requireBusName(const QString& name);
    static void requireObjectPath(const QString& path);
    static void requireMemberName(const QString& name);
};

} // namespace qv
