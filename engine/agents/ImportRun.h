#pragma once

#include "engine/agents/AgentRun.h"

namespace qv {

class ImportProgress;

// The import run of one agent: each folder of its import list is archived once, whatever the
// items' dates, and leaves the list once it was taken whole. What an entry imported is recorded
// in it with each commit of the stores, so that however the run ends (a kill included) nothing is
// archived twice when the import is due again.
//
// Failures are trapped per routine (component "Stowlet", module "Agent").
class ImportRun : public AgentRun
{
public:
    explicit ImportRun(RunAgent& agent);
    ~ImportRun();

    // Imports the listed folders once; false only when the run was aborted or failed as a whole.
    bool run();

private:
    // The folder walk: true when walked to the end; false on an abort or a failure of the folder
    // itself (logged). A sub-folder that fails is logged and passed over.
    // import names the import under way (see FilingContext::setImport).
    bool importFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse, const QString& agentName,
        const QString& import, ImportProgress& progress);

    qint16 m_depth = 0;
};

} // namespace qv
