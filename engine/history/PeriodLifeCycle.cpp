#include "engine/history/PeriodLifeCycle.h"

#include "engine/core/EngineUtils.h"
#include "engine/history/HistorySettings.h"
#include "engine/history/HistoryModel.h"
#include "engine/periods/HistoryPeriod.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/runtime/KillPoint.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));
} // namespace

PeriodLifeCycle::PeriodLifeCycle(HistoryModel& history)
    : m_history(history)
{
}

QString PeriodLifeCycle::periodKey(qint16 number) const
{
    const QString root = m_history.key();
    if (root.isEmpty())
        throw AutomationError::objectNotSet();
    return root + QStringLiteral(".Periods.") + QString::number(number);
}

std::shared_ptr<HistoryPeriod> PeriodLifeCycle::startPeriod()
{
    const std::shared_ptr<AutomationCollection>& periods = m_history.periods();
    if (!periods)
        throw AutomationError::objectNotSet();
    qint16 number = qint16(periods->Count() + 1);
    while (periods->contains(QString::number(number)))
        ++number;
    const QString reference = periodKey(number);
    if (ConfigClient::root().Entry(reference))
        ConfigClient::root().Remove(reference);
    const std::shared_ptr<HistoryPeriod> period = m_history.newPeriod();
    period->setMyRoot(reference);
    return period;
}

std::shared_ptr<HistoryPeriod> PeriodLifeCycle::create(AutomationDate date)
{
    std::shared_ptr<HistoryPeriod> result;
    s_trap.run("CreateNewPeriod", [&] {
        const AutomationDate first = m_history.periodStart(date);
        const AutomationDate last = m_history.periodEnd(date);
        if (first == AutomationDate {} || last == AutomationDate {})
            return;
        const std::shared_ptr<HistoryPeriod> period = startPeriod();
        KillPoint::reach("NewPeriod.Entry");
        period->setLastEntry(last);
        KillPoint::reach("NewPeriod.LastEntry");
        period->setFirstEntry(first);
        KillPoint::reach("NewPeriod.FirstEntry");
        period->setFolderFormat(m_history.config().periodFormat());
        KillPoint::reach("NewPeriod.FolderFormat");
        if (!period->rootFolder(true)) {
            period->deletePeriod();
            return;
        }
        KillPoint::reach("NewPeriod.StoreFile");
        period->updateStructure();
        KillPoint::reach("NewPeriod.Structure");
        m_history.periods()->add(period->automationHandle(), QString::number(period->index()));
        EngineUtils::saveArchiveRecord();
        KillPoint::reach("NewPeriod.Saved");
        result = period;
    });
    return result;
}

bool PeriodLifeCycle::adopt(const QString& fileName)
{
    bool result = false;
    s_trap.run("AttachPeriod", [&] {
        const std::shared_ptr<HistoryPeriod> period = startPeriod();
        try {
            if (period->adoptFile(fileName)) {
                m_history.periods()->add(period->automationHandle(), QString::number(period->index()));
                result = true;
                return;
            }
        } catch (const std::exception&) {
            // A failure passed on to the asker (a busy file) leaves no period behind either; what
            // the drop meets is logged, not passed on in its place.
            const ErrorTrap::PassOn dropOwn(nullptr);
            drop(period);
            throw;
        }
        drop(period);
    });
    return result;
}

bool PeriodLifeCycle::keepLoaded(const std::shared_ptr<HistoryPeriod>& period)
{
    QString reason;
    switch (period->check(reason)) {
    case PeriodCheck::Valid:
        return true;
    case PeriodCheck::NotCarriedOut:
        // Nothing showed the period to be wrong (the mail client or the store path could not be
        // reached, which is logged where it failed): it stays, and is checked again at the next
        // load.
        return true;
    case PeriodCheck::Inconsistent:
        break;
    }
    s_trap.log("MyRoot",
        QStringLiteral("Period dropped: ") + m_history.key() + QStringLiteral(".Periods.")
            + QString::number(period->index()) + QStringLiteral(" - ") + reason);
    drop(period);
    return false;
}

void PeriodLifeCycle::dropFolder(const std::shared_ptr<outlook::Folder>& folder)
{
    s_trap.run("Drop", [&] {
        if (!folder || !m_history.periods())
            return;
        const QString wanted = folder->entryID();
        for (const std::shared_ptr<HistoryPeriod>& period : m_history.periodList()) {
            const std::shared_ptr<outlook::Folder> root = period->rootFolder(false);
            if (root && root->entryID() == wanted) {
                drop(period);
                return;
            }
        }
    });
}

void PeriodLifeCycle::drop(const std::shared_ptr<HistoryPeriod>& period)
{
    s_trap.run("Drop", [&] {
        if (!period)
            return;
        // The store of the period's own file leaves the session, unless a held period uses the
        // same file (a refused attach of a held period's file); a period without a file of its
        // own has no store to take out. Failures here do not stop the drop.
        const QString own = period->storedFileName();
        bool shared = false;
        for (const std::shared_ptr<HistoryPeriod>& held : m_history.periodList()) {
            if (held != period && held->storedFileName() == own)
                shared = true;
        }
        if (!own.isEmpty() && !shared) {
            try {
                period->detachStore();
            } catch (const std::exception&) {
            }
        }
        period->deletePeriod();
        removePeriod(period->index(), period);
    });
}

void PeriodLifeCycle::deletePeriod(qint16 number)
{
    s_trap.run("DeletePeriod", [&] { removePeriod(number, nullptr); });
}

void PeriodLifeCycle::removePeriod(qint16 number, const std::shared_ptr<HistoryPeriod>& only)
{
    const std::shared_ptr<AutomationCollection>& periods = m_history.periods();
    if (!periods)
        throw AutomationError::objectNotSet();
    const QString key = QString::number(number);
    if (const std::shared_ptr<AutomationObject> held = toHandle(periods->find(key)).local()) {
        // A period that is not held never takes a held period's configuration with it.
        if (only && held != only->automationHandle().local())
            return;
        periods->remove(key);
    }
    const QString reference = periodKey(number);
    if (ConfigClient::root().Entry(reference))
        ConfigClient::root().Remove(reference);

    // Renumbered in collection order; the collection is refilled only once every entry has its
    // new name.
    const QList<std::shared_ptr<HistoryPeriod>> remaining = m_history.periodList();
    qint16 counter = 1;
    for (const std::shared_ptr<HistoryPeriod>& period : remaining)
        period->setIndex(counter++);
    periods->clear();
    for (const std::shared_ptr<HistoryPeriod>& period : remaining)
        periods->add(period->automationHandle(), QString::number(period->index()));
}

} // namespace qv
