#pragma once

#include "engine/core/FilingContext.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <memory>

namespace qv::outlook {
class Folder;
class Item;
} // namespace qv::outlook

namespace qv {

class Monitor;

// What an agent's runs ask of the archive: the file watermark of the agent's stores, the context a
// run hands down with each of its items, filing and importing one item (each copy carries the
// category), and bringing the agent's stores up to date
// after a run (their watermarks, their search lists). A failure to file or import an item is
// false; a failure of the archive as a whole is an exception. The agent's owner hands it out
// (AgentOwner::agentArchive).
class AgentArchive
{
public:
    virtual ~AgentArchive() = default;

    virtual AutomationDate fileWatermark(const QString& agentName) = 0;
    // The context of a run of the agent, made once at its start: the archive reads the agent and
    // the session through it as it needs them; the run's monitor counts what is filed.
    virtual FilingContext filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor) = 0;
    virtual bool fileItem(
        const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
        = 0;
    virtual bool importItem(
        const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
        = 0;
    virtual void refreshAgentStores(const QString& agentName) = 0;
    // Whether an item that failed to file fails for a reason of its own that no later run can
    // change (until the item itself changes); by default none does.
    virtual bool neverFiles(const std::shared_ptr<outlook::Item>& /*item*/) { return false; }
    // Whether the folder lies inside one of the archive's own stores: nothing there is filed or
    // imported, whichever path led to it. By default none does.
    virtual bool holds(const std::shared_ptr<outlook::Folder>& /*folder*/) { return false; }
};

} // namespace qv
