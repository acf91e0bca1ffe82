#pragma once

#include "controlpanel/importwizard/WizardImportEntry.h"
#include "interfaces/StowletRef.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class ErrorTrap;

// Turns the wizard's active import entries into one-shot imports of the engine's agents, all or
// nothing: every active entry's agent is found first (by the Index its list carried, checked
// against its name; a typed name by the exact name), then each folder is added to its agent's
// import list without its sub-folders (the survey proposed every sub-folder with its own agent
// and choice; a folder already listed with them is set without), then each agent concerned gets
// the import time. A call that fails part-way takes back the folders this run added, gives the
// folders it set without sub-folders their sub-folders again and puts the import times back.
class ImportScheduler
{
public:
    struct Import
    {
        QString agent;
        QString folder;
        friend bool operator==(const Import&, const Import&) = default;
    };

    struct Failure
    {
        enum class Kind { MissingAgent, EngineFailed };
        Kind kind = Kind::EngineFailed;
        QString agent;
        QString folder;
        QString description;
    };

    explicit ImportScheduler(StowletRef engine);

    // Schedules the active entries at that time; the failure, with nothing scheduled, when one
    // could not be. Engine failures are logged under the trap as "Finish".
    std::optional<Failure> schedule(
        const std::vector<std::unique_ptr<WizardImportEntry>>& entries, AutomationDate when, const ErrorTrap& trap);
    // What the last successful schedule() added, in entry order.
    const QList<Import>& scheduled() const { return m_scheduled; }

private:
    StowletRef m_engine;
    QList<Import> m_scheduled;
};

} // namespace qv
