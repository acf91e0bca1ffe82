#include "engine/agents/ImportRun.h"

#include "engine/agents/AgentArchive.h"
#include "engine/agents/FolderStamps.h"
#include "engine/agents/ImportProgress.h"
#include "engine/agents/PagedItems.h"
#include "engine/agents/RunAgent.h"
#include "engine/core/RunGuard.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/Monitor.h"
#include "engine/stores/ItemMarks.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"

#include <QScopeGuard>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

ImportRun::ImportRun(RunAgent& agent)
    : AgentRun(agent)
{
}

ImportRun::~ImportRun() = default;

bool ImportRun::run()
{
    return guarded("RunImport", [this](QString& message) {
        if (m_agent.importDisabled())
            return true;
        start();
        const RunGuard guard;
        const std::shared_ptr<Monitor> monitor = bindMonitor();
        const QString agentName = m_agent.name();
        const std::shared_ptr<outlook::NameSpace> session = m_agent.nameSpace();

        // Waits for other programs' locks serve calls from here on (see RunBatch).
        beginBatch();
        const auto endBatch = qScopeGuard([&] { m_batch.reset(); });
        forecast(monitor, session, m_agent.imports(),
            [this](const QString& path) { return m_agent.importSubfolders(path); });
        monitor->setImporting(true);

        bool allImported = true;
        // Each copy records this import in its store, so that no stop, however abrupt, makes it
        // archive an item twice when it is due again.
        const QString import = QString::number(m_agent.importTime().days, 'g', 17);
        for (const QString& path : m_agent.imports()) {
            const std::shared_ptr<outlook::Folder> folder = ArchiveUtils::GetFolder(session, path, EngineUtils::trap());
            if (!folder)
                continue;
            // What this entry imports is recorded in it with each commit of the stores, so that
            // however the run ends (a kill included) it is not archived twice when the import is
            // due again.
            ImportProgress progress(m_agent.importEntry(path));
            m_batch->setAfterCommit(
                [&progress](bool committed) { s_trap.run("ImportFolder", [&] { progress.committed(committed); }); });
            m_clean = true;
            const bool imported = importFolder(folder, m_agent.importSubfolders(path), agentName, import, progress);
            m_batch->commit();
            m_batch->setAfterCommit({});
            if (imported && m_clean && m_batch->allCommitted()) {
                m_agent.removeImport(path);
                continue;
            }
            allImported = false;
            if (m_abort.requested())
                break;
            message = QStringLiteral("Failure importing folder: ") + path;
        }
        if (m_abort.requested()) {
            confirmAbort(monitor);
            return false;
        }
        monitor->setImporting(false);
        for (const char* counter : { "AgentFolders", "AgentItems", "FolderItems" })
            monitor->ForecastCounterClear(QString::fromLatin1(counter));
        for (const char* counter : { "Progress", "CompletedFolders", "Errors" })
            monitor->ProgressCounterClear(QString::fromLatin1(counter));
        // An import that failed stays due and is tried again at the next poll; the agents after
        // this one still run.
        if (allImported)
            m_agent.setImportTime(AutomationDate {});
        return true;
    });
}

bool ImportRun::importFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse, const QString& agentName,
    const QString& import, ImportProgress& progress)
{
    bool result = false;
    ++m_depth;
    const std::shared_ptr<Monitor> monitor = m_abort.monitor();
    s_trap.run("ImportFolder", [&] {
        const std::shared_ptr<AgentArchive> store = m_agent.archive();
        // What each item of the folder hands down the archive: the agent, the run's monitor and the
        // import under way.
        FilingContext filing = store->filingContext(agentName, monitor);
        filing.setImport(import);
        // The archive's own folders are never imported into it, however the path reached them.
        if (store->holds(folder)) {
            s_trap.log(
                "ImportFolder", QStringLiteral("A folder inside the archive is not imported: ") + folder->folderPath());
            result = true;
            return;
        }
        if (recurse && !walkSubFolders(folder, [&](const auto& sub) {
                return importFolder(sub, recurse, agentName, import, progress);
            }))
            return;
        const QString path = folder->folderPath();
        // Imported to the end by an earlier attempt of this import.
        if (progress.folderDone(path)) {
            result = true;
            return;
        }
        // The folder's items are looked at and read a page at a time as the walk reaches them,
        // those that were there when it began.
        const std::shared_ptr<outlook::Items> all = folder->items();
        FolderStamps pages(all);
        pages.endAtPresentLast();
        monitor->ForecastCounterSet(QStringLiteral("FolderItems"), qint32(all->count()));
        monitor->setCurrentFolder(folder);
        const QString category = categoryOf(folder);
        bool allTaken = true;
        for (QList<outlook::Items::Stamp> page = pages.nextPage(); !page.isEmpty(); page = pages.nextPage()) {
            QStringList entryIDs;
            for (const outlook::Items::Stamp& stamp : std::as_const(page))
                entryIDs.append(stamp.entryID);
            PagedItems items(all, entryIDs);
            for (qsizetype i = 0; i < entryIDs.size(); ++i) {
                // An item gone from the folder since the look is passed over.
                const std::shared_ptr<outlook::Item> item = items.next();
                monitor->setCurrentItem(item);
                if (item && validItemType(item)) {
                    const QString entryID = item->entryID();
                    if (!progress.itemDone(entryID)) {
                        // The archived copy carries no identity; the source item is not saved.
                        ItemMarks::removeIdentity(*item);
                        if (m_batch->fileItem([&] { return store->importItem(filing, item, category); })) {
                            progress.markItem(entryID);
                        } else {
                            allTaken = false;
                            monitor->ProgressCounterIncrement(QStringLiteral("Errors"));
                        }
                    }
                }
                monitor->ProgressCounterIncrement(QStringLiteral("Progress"));
                monitor->setCurrentItem(std::shared_ptr<outlook::Item>());
                m_batch->betweenItems();
                if (m_abort.requested()) {
                    monitor->setCurrentFolder(nullptr);
                    return;
                }
            }
        }
        monitor->ProgressCounterIncrement(QStringLiteral("CompletedFolders"));
        monitor->setCurrentFolder(nullptr);
        // A refused item keeps the folder, and so the import, due: the next attempt offers it
        // again and passes over the items taken now.
        if (allTaken)
            progress.markFolder(path);
        else
            m_clean = false;
        result = true;
    });
    --m_depth;
    if (!result && m_abort.requested() && m_depth == 0)
        confirmAbort(monitor);
    return result;
}

} // namespace qv
