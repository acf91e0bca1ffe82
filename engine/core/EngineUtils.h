#pragma once

#include "interfaces/ErrorTrap.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

// Small routines of the engine's archive model: folder kinds by item type name and which item
// types carry the system's user properties. Texts are compared exactly. Failures are logged
// (component "Stowlet", module "Utils") and give the empty result. The routines the control panel
// shares (folder kind names, folders by path, schedules in seconds, TrimAll) are ArchiveUtils'; the
// engine passes them its trap().
class EngineUtils
{
public:
    // The engine's trap for the shared routines: component "Stowlet", module "Utils".
    static const ErrorTrap& trap();
    // While one lives, a store file that another program holds locked fails the answer being
    // made (a count, a date) for its caller, unlogged, instead of giving the traps' defaults: the
    // caller is told that it cannot be had now, never a wrong figure.
    class BusyFails : public ErrorTrap::PassOn
    {
    public:
        BusyFails();
    };
    // Serves a member that a caller on the bus called (AutomationBus::setMemberScope): the call is
    // answered within a second in all, its waits for another program's lock ending by one deadline
    // (StoreLockWait::callWaitMs from now), and a member that only reads passes a busy store on to
    // its caller (BusyFails), whatever trap or routine lies between: its answer is true, or a
    // failure the caller sees. A member that changes something keeps its traps' way of going on.
    static QVariant serveMember(bool changes, const std::function<QVariant()>& serve);
    // The default-folder number for an item type name (ItemKinds) or a folder kind's name
    // (FolderKinds); 0 for any other text.
    static qint16 FolderType(const QString& typeName);
    static bool WithUserProperties(const std::shared_ptr<outlook::Item>& item);
    // Whether the item's message class names an "Ink" message (any letter case), which is never
    // archived.
    static bool IsInkMessage(const outlook::Item& item);
    // A new record of the archive (a period, an agent store, a dated store) reaches the
    // configuration's file at once, after what the run wrote so far reached the stores: a session
    // ended at any moment (a logout, a power cut) leaves no archived copy that the saved
    // configuration does not lead to, so the next filing finds it instead of archiving the item
    // again. A tree that no configuration store keeps (no connector) has no file and is left alone.
    // A failure is logged.
    static void saveArchiveRecord();
};

} // namespace qv
