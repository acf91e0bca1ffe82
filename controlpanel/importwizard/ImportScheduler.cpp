/*
 * Writes the wizard's active entries into the engine's agents as import folders, then gives those
 * agents their import time. It works in two passes: the first matches every active entry to an
 * agent and changes nothing, the second makes the changes and notes them for each agent. When a
 * change fails, those notes drive the way back. The list of scheduled folders is filled only after
 * the last change has succeeded.
 */
#include "controlpanel/importwizard/ImportScheduler.h"

#include "interfaces/AgentRef.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/HistoryRef.h"

#include <QHash>
#include <QSet>

namespace qv {

namespace {

    struct KnownAgent
    {
        AgentRef ref;
        qint16 index = 0;
        QString name;
    };

    // An agent of the history as it stood before anything was changed.
    struct Touched
    {
        AgentRef ref;
        // Tells folders this run added from those listed earlier; only the former may be removed
        // when the run is taken back.
        QSet<QString> importsBefore;
        AutomationDate timeBefore;
        QStringList added;
        // Folders listed before with their sub-folders, which this run set without them.
        QStringList narrowed;
    };

    // With an index above 0 both index and name must match, so an entry for agent 3 finds nothing
    // if agent 3 now has another name. With index 0 the first agent of that name is taken. The
    // result points into the list, which must stay unchanged while it is in use.
    const KnownAgent* findAgent(const QList<KnownAgent>& agents, const WizardImportEntry& entry)
    {
        for (const KnownAgent& agent : agents) {
            const bool sameAgent = entry.agentIndex() > 0 ? agent.index == entry.agentIndex() : true;
            if (sameAgent && agent.name == entry.agent())
                return &agent;
        }
        return nullptr;
    }

    // Takes back what this run added; each step goes on when another fails.
    void takeBack(QList<Touched>& touched, const ErrorTrap& trap)
    {
        ContinuingTrap steps = trap.steps(QStringLiteral("Finish"));
        for (Touched& agent : touched) {
            for (const QString& path : agent.added)
                steps.step([&] { agent.ref.RemoveImport(path); });
            for (const QString& path : agent.narrowed)
                steps.step([&] { agent.ref.SetImportSubfolders(path, true); });
            // Also runs for agents whose time was not yet set; they get the value read when they
            // were first touched.
            steps.step([&] { agent.ref.SetImportTime(agent.timeBefore); });
        }
    }

} // namespace

ImportScheduler::ImportScheduler(StowletRef engine)
    : m_engine(std::move(engine))
{
}

std::optional<ImportScheduler::Failure> ImportScheduler::schedule(
    const std::vector<std::unique_ptr<WizardImportEntry>>& entries, AutomationDate when, const ErrorTrap& trap)
{
    // Cleared before anything can fail, so a failed call does not leave the previous run's list
    // behind.
    m_scheduled.clear();
    QList<KnownAgent> agents;
    QList<std::pair<const KnownAgent*, const WizardImportEntry*>> plan;
    try {
        for (const AgentRef& agent : m_engine.History().Agents().Items())
            agents.append({ agent, agent.Index(), agent.Name() });
    } catch (const std::exception& failure) {
        trap.logFailure("Finish", failure);
        return Failure { Failure::Kind::EngineFailed, {}, {}, QString::fromUtf8(failure.what()) };
    }
    for (const auto& entry : entries) {
        if (!entry->isActive())
            continue;
        const KnownAgent* agent = findAgent(agents, *entry);
        // Nothing has been changed yet, so this return has nothing to take back.
        if (!agent)
            return Failure { Failure::Kind::MissingAgent, entry->agent(), entry->folder(), {} };
        plan.append({ agent, entry.get() });
    }

    QList<Touched> touched;
    // Maps an agent's index to its position in touched: entries for agents 5, 2, 5 give positions
    // 0, 1, 0. A position stays valid while the list grows, which a stored pointer would not.
    QHash<qint16, qsizetype> touchedAt;
    QString failedFolder;
    QString failedAgent;
    try {
        for (const auto& [agent, entry] : plan) {
            // Noted before the calls, so that the handler below can name the agent and folder at
            // fault.
            failedAgent = agent->name;
            failedFolder = entry->folder();
            if (!touchedAt.contains(agent->index)) {
                // Must be read before the first AddImport for this agent, or the new folder would
                // pass for one listed earlier.
                const QStringList imports = agent->ref.Imports();
                touchedAt.insert(agent->index, touched.size());
                touched.append({ agent->ref, QSet<QString>(imports.begin(), imports.end()), agent->ref.ImportTime(), {}, {} });
            }
            Touched& state = touched[touchedAt.value(agent->index)];
            // A refusal is thrown so that it takes the same way back as any other failure.
            if (!agent->ref.AddImport(entry->folder(), false))
                throw AutomationError(AutomationError::InvalidCall, QStringLiteral("The agent %1 refused the folder %2").arg(agent->name, entry->folder()));
            if (!state.importsBefore.contains(entry->folder())) {
                if (!state.added.contains(entry->folder()))
                    state.added.append(entry->folder());
            } else if (agent->ref.GetImportSubfolders(entry->folder())) {
                // A folder already listed keeps its entry, flag included: it is set without its
                // sub-folders here, which come in through their own entries, as the Run page shows.
                agent->ref.SetImportSubfolders(entry->folder(), false);
                // Noted only once the flag has been changed, so the way back turns on only flags
                // that this run turned off.
                state.narrowed.append(entry->folder());
            }
        }
        // The times go last, so that no agent starts importing a list this run is still adding to.
        failedFolder.clear();
        for (const Touched& agent : touched) {
            // Runs once for each agent, however many folders it got; a failure here is reported
            // with an empty folder.
            failedAgent = agent.ref.Name();
            agent.ref.SetImportTime(when);
        }
    } catch (const std::exception& failure) {
        trap.logFailure("Finish", failure);
        takeBack(touched, trap);
        return Failure { Failure::Kind::EngineFailed, failedAgent, failedFolder, QString::fromUtf8(failure.what()) };
    }
    for (const auto& [agent, entry] : plan)
        m_scheduled.append({ agent->name, entry->folder() });
    return std::nullopt;
}

} // namespace qv
