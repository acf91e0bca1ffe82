/*
 * Gives the archive one face for the engine and for automation callers and passes nearly all work
 * on: settings go to m_config, periods, agents, figures and filing to m_model, the backup schedule
 * to m_backup. Members that take an item in a variant unwrap it inside the trap, so a wrong value
 * is logged and answered with a default; their counterparts that take an item pointer add no trap
 * of their own. The members for the filed kinds are generated by expanding one list twice, first
 * for the comparisons, then for adding, importing, finding, deleting and filing.
 */
#include "engine/history/History.h"

#include "engine/agents/HistoryAgent.h"
#include "engine/core/EngineAgent.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/ItemKindList.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/history/HistoryArchive.h"
#include "engine/periods/HistoryPeriod.h"
#include "engine/stores/ItemComparison.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SettingVariant.h"
#include "platform/outlook/Item.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));
} // namespace

// The model gets functions instead of pointers to this history, so self() runs only when the model
// calls them, and what they give is weak and does not keep the history alive. Members are built in
// the order of their declaration, so m_config has to be declared before m_model, which receives it
// here.
History::History()
    : m_model(m_config,
        { [this] { return std::weak_ptr<PeriodOwner>(self()); }, [this] { return std::weak_ptr<AgentOwner>(self()); } })
{
}

// The model lets go of the periods and agents, when Delete has not, as it ends.
History::~History() = default;

// ---- Loading, lookup and teardown ----

void History::setMyRoot(const QString& key)
{
    m_model.load(key);
}

// Gives the agents as EngineAgent objects; agentList below gives HistoryAgent objects, so the two
// are not interchangeable.
QList<std::shared_ptr<EngineAgent>> History::agents()
{
    return m_model.engineAgents();
}

// Untrapped: a failure is the asking period's to log.
FilingContext::AgentRule History::agentRule(const QString& agentName)
{
    return m_model.agentRule(agentName);
}

QList<std::shared_ptr<HistoryPeriod>> History::periodList() const
{
    return m_model.periodList();
}

QList<std::shared_ptr<HistoryAgent>> History::agentList() const
{
    const std::shared_ptr<AutomationCollection>& agents = agentCollection();
    // Without a collection the answer is an empty list, so callers can loop over it without a
    // check of their own.
    return agents ? agents->objectsAs<HistoryAgent>() : QList<std::shared_ptr<HistoryAgent>>();
}

// Untrapped: a failure is the asking agent's to log.
QList<AgentOwner::HeldPeriod> History::periodsWithAgentStore(const QString& agentName)
{
    // A period enters the list only when it has a store for the agent, so an empty list means that
    // no period holds one. The order is that of periodList.
    QList<HeldPeriod> held;
    for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
        if (period->hasAgentStore(agentName))
            held.append(HeldPeriod { period->folderName(), period->automationHandle() });
    }
    return held;
}

// Hands over one count per period that has a store for the agent and leaves the adding up to the
// caller: two such periods with 120 and 30 items lead to add(120) and add(30), and a period
// without a store to no call at all. There is no trap here, so an exception from a period or from
// the callback ends the loop, with the counts before it already handed over.
void History::countAgentItems(const QString& agentName, const std::function<void(qint64)>& add)
{
    for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
        if (period->hasAgentStore(agentName))
            add(period->agentItemsCount(agentName));
    }
}

// Makes a new HistoryArchive at every call and keeps none, so callers that need the same object
// again must hold on to it. The same class also serves purgeArchive below, seen there through its
// other interface.
std::shared_ptr<AgentArchive> History::agentArchive()
{
    return std::make_shared<HistoryArchive>(self());
}

std::shared_ptr<PurgeArchive> History::purgeArchive()
{
    return std::make_shared<HistoryArchive>(self());
}

ObjectHandle History::Period(const QVariant& pstrPeriod)
{
    return m_model.period(pstrPeriod);
}

ObjectHandle History::Agent(const QVariant& pstrAgent)
{
    return m_model.agent(pstrAgent);
}

void History::setParentHandle(const ObjectHandle& root)
{
    // The handle is converted inside the trap too, so a failure there is logged as "Parent", just
    // as one in the model is.
    s_trap.run("Parent", [&] { m_model.setParent(localOrNothing<EngineRoot>(root)); });
}

void History::Delete()
{
    m_model.releaseAll();
}

QString History::name()
{
    return m_config.name();
}

void History::setName(const QString& value)
{
    m_config.setName(value);
}

// ---- Agents ----

std::shared_ptr<HistoryAgent> History::createAgent(const QString& templateName)
{
    return m_model.createAgent(templateName);
}

// The automation form of createAgent: it takes the template as a variant and gives a handle, where
// the form above takes text and gives the agent itself.
ObjectHandle History::CreateAgent(const QVariant& pstrDefaultTemplate)
{
    return m_model.createAgentHandle(pstrDefaultTemplate);
}

void History::DeleteAgent(const QVariant& pstrAgentName)
{
    m_model.deleteAgent(pstrAgentName);
}

QString History::AgentTypeName(const QString& pstrName)
{
    return m_model.agentTypeName(pstrName);
}

AutomationDate History::fileWatermark(const QString& agentName)
{
    return m_model.fileWatermark(agentName);
}

AutomationDate History::FileWatermark(const QVariant& pstrAgentName)
{
    // The variant is turned into text inside the trap, so a value that cannot be converted is
    // logged under this member's name and answered with a default date. The overload above takes
    // plain text and adds no trap, which leaves a failure to its caller.
    return s_trap.value("FileWatermark", AutomationDate {},
        [&] { return m_model.fileWatermark(SettingVariant::toOptionalText(pstrAgentName)); });
}

void History::resetAgentStores(const QString& agentName)
{
    m_model.resetAgentStores(agentName);
}

// ---- Period settings and spans ----

QString History::periodUnits()
{
    return m_config.periodUnits();
}

void History::setPeriodUnits(const QString& value)
{
    m_config.setPeriodUnits(value);
}

qint16 History::periodCount()
{
    return m_config.periodCount();
}

void History::setPeriodCount(qint16 value)
{
    m_config.setPeriodCount(value);
}

AutomationDate History::periodReferenceDate()
{
    return m_config.periodReferenceDate();
}

void History::setPeriodReferenceDate(AutomationDate value)
{
    m_config.setPeriodReferenceDate(value);
}

QString History::periodFormat()
{
    return m_config.periodFormat();
}

QString History::storePath()
{
    return m_config.storePath();
}

void History::setStorePath(const QString& value)
{
    // A refusal converts to true and is thrown, not logged and dropped, so whoever sets the folder
    // learns at once that it was not accepted. Nothing here may swallow it: this setter returns
    // nothing, and the exception is the only sign of a refusal.
    if (const FolderRefusal refused = m_config.setStorePath(value))
        throw refused.error(QStringLiteral("Stowlet"));
}

bool History::archiveFolderVanished()
{
    return m_model.archiveFolderVanished();
}

QString History::archiveFolderVanishedText()
{
    return m_model.archiveFolderVanishedText();
}

QString History::storeFormat()
{
    return m_config.storeFormat();
}

void History::setStoreFormat(const QString& value)
{
    m_config.setStoreFormat(value);
}

bool History::CheckReferenceDate(AutomationDate pdtmDate)
{
    return m_model.checkReferenceDate(pdtmDate);
}

AutomationDate History::PeriodStart(AutomationDate pdtmDate)
{
    return m_model.periodStart(pdtmDate);
}

AutomationDate History::PeriodEnd(AutomationDate pdtmDate)
{
    return m_model.periodEnd(pdtmDate);
}

// ---- Backup schedule and policy ----

QString History::backupPath()
{
    return m_config.backupPath();
}

void History::setBackupPath(const QString& value)
{
    // Refusals are thrown as they are for the store folder. This concerns the moment of setting
    // only; whether the folder is there later is asked through backupLocationAvailable.
    if (const FolderRefusal refused = m_config.setBackupPath(value))
        throw refused.error(QStringLiteral("Stowlet"));
}

QString History::backupEveryUnits()
{
    return m_config.backupEveryUnits();
}

void History::setBackupEveryUnits(const QString& value)
{
    m_config.setBackupEveryUnits(value);
}

qint32 History::backupEveryCount()
{
    return m_config.backupEveryCount();
}

void History::setBackupEveryCount(qint32 value)
{
    m_config.setBackupEveryCount(value);
}

AutomationDate History::nextBackup()
{
    return m_config.nextBackup();
}

void History::setNextBackup(AutomationDate value)
{
    // Sets the next backup directly, without regard to the interval. The value holds until the
    // next one is recorded, since recording computes it afresh.
    m_config.setNextBackup(value);
}

qint32 History::backupPolicy()
{
    return m_config.backupPolicy();
}

void History::setBackupPolicy(qint32 value)
{
    m_config.setBackupPolicy(value);
}

AutomationDate History::backupRecorded()
{
    return m_config.backupRecorded();
}

void History::setBackupRecorded(AutomationDate value)
{
    // Goes through the schedule and not straight to m_config like the setters around it, because
    // recording a backup must also move the next one. With "Days" and 1, a backup recorded on
    // Monday at 10:00 sets the next to Tuesday at 10:00; written to the settings alone, the old
    // next date would stand and the backup would go on being due.
    m_backup.record(value);
}

bool History::backupUnattended()
{
    return m_config.backupUnattended();
}

void History::setBackupUnattended(bool value)
{
    m_config.setBackupUnattended(value);
}

qint32 History::backupSeconds()
{
    // Computed from the units and the count at every call: "Hours" and 12 give 43200. The product
    // must fit 32 bits: "Weeks" and 3550 give 2147040000, while 3551 would pass the limit of
    // 2147483647, which is logged and answered with 0.
    return m_backup.seconds();
}

qint32 History::backupLocationAvailable()
{
    // A number and not a bool: -1 is True as automation counts it, so test it against 0, never
    // against 1.
    return m_backup.locationAvailable();
}

bool History::BackupDue()
{
    // The root is fetched from the model at every call and not kept by the schedule, so a root
    // that is set or released in between is taken into account. Without one the answer is false
    // and the failure is logged.
    return m_backup.due(m_model.root());
}

// ---- Archive-wide figures over the periods ----

qint64 History::fileSize()
{
    return m_model.fileSize();
}

AutomationDate History::lastEntry()
{
    return m_model.lastEntry();
}

AutomationDate History::firstEntry()
{
    return m_model.firstEntry();
}

qint64 History::ItemsCount(const QVariant& pstrAgentName)
{
    return m_model.itemsCount(pstrAgentName);
}

AutomationDate History::MostRecentStore(const QVariant& pstrAgentName)
{
    return m_model.mostRecentStore(pstrAgentName);
}

AutomationDate History::EarliestStore(const QVariant& pstrAgentName)
{
    return m_model.earliestStore(pstrAgentName);
}

void History::resetSearchItems()
{
    m_model.resetSearchItems();
}

void History::resetWatermark()
{
    m_model.resetWatermark();
}

// ---- Clearing the archive, the period folder format and the archive's folders ----

void History::clearConfig()
{
    m_model.clearConfig();
}

bool History::SetPeriodFormat(const QString& pstrPeriodFormat)
{
    return m_model.setPeriodFormat(pstrPeriodFormat);
}

bool History::Drop(const QVariant& pobjPeriod)
{
    m_model.drop(pobjPeriod);
    return false;
}

bool History::IsPeriodFile(const QString& pstrFileName)
{
    return m_model.isPeriodFile(pstrFileName);
}

bool History::holdsFolderPath(const QString& folderPath)
{
    return m_model.holdsFolderPath(folderPath);
}

bool History::holdsFolder(const std::shared_ptr<outlook::Folder>& folder)
{
    return m_model.holdsFolder(folder);
}

// ---- Comparison of items with archived copies ----

namespace {
    using Comparison
        = osCompareItemResults (*)(const std::shared_ptr<outlook::Item>&, const std::shared_ptr<outlook::Item>&);

    // The items out of their variants; a value that holds no item is a type mismatch, logged under
    // the routine, and the answer is osError.
    qint32 compareVariants(const char* routine, Comparison compare, const QVariant& item, const QVariant& copy)
    {
        // The fallback is osError, so a comparison that could not be made is never mistaken for an
        // equivalent or an outdated copy. Both unwraps run inside the trap, and either one failing
        // is enough to give it.
        return s_trap.value(routine, qint32(osCompareItemResults::osError),
            [&] { return qint32(compare(OutlookItemVariant::unwrap(item), OutlookItemVariant::unwrap(copy))); });
    }
} // namespace

// One Compare member per row of the filed kinds' list that has one, and the generic items' by
// their user properties.
#define QV_HISTORY_COMPARE(Stem, Result)                                                                               \
    Result History::Compare##Stem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)                                  \
    {                                                                                                                  \
        return compareVariants("Compare" #Stem, &ItemComparison::compare##Stem, pobjItemToFile, pobjItemInFile);       \
    }
// Takes a whole row of the list but uses only the stem and the comparison column, which decides
// through QV_KIND_COMPARISON what is generated. The parameters must match the columns of
// QV_FILED_KINDS in number and order, so a change to the columns has to be made here and in
// QV_HISTORY_KIND below.
#define QV_HISTORY_KIND_COMPARE(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)           \
    QV_KIND_COMPARISON(Comparison, QV_HISTORY_COMPARE, Stem)

// No semicolons are needed, as the expansions are whole function definitions. The line for the
// generic items shows the pattern: GenericItemUserProp gives History::CompareGenericItemUserProp,
// which calls ItemComparison::compareGenericItemUserProp and logs its failures as
// "CompareGenericItemUserProp".
QV_FILED_KINDS(QV_HISTORY_KIND_COMPARE)
QV_HISTORY_COMPARE(GenericItemUserProp, qint32)

#undef QV_HISTORY_KIND_COMPARE
#undef QV_HISTORY_COMPARE

qint32 History::CompareGenericItemNoProp(QVariant&, QVariant&)
{
    // Neither item is read.
    return qint32(osCompareItemResults::osEquivalent);
}

// Reads neither argument, so even values that hold no item are answered as equivalent, with
// nothing unwrapped and nothing logged.
qint32 History::CompareGenMessageItem(QVariant&, QVariant&)
{
    return qint32(osCompareItemResults::osEquivalent);
}

// ---- Filing, adding, finding and deleting items ----

bool History::file(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return m_model.file(agentName, item, category);
}

bool History::file(const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    // With a context at hand the filing is asked directly, while the overload above leaves the
    // agent's name to the model. The same split holds for the two import overloads.
    return m_model.filing().file(filing, item, category);
}

// Makes the context that the second overloads of file and import take, for one agent and with the
// monitor given here.
FilingContext History::filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor)
{
    return m_model.filingContext(agentName, monitor);
}

bool History::neverFiles(const std::shared_ptr<outlook::Item>& item)
{
    // Asked of the class and not of the model's filing object, so the answer depends on the item
    // and not on this history's agents or settings.
    return HistoryFiling::neverFiles(item);
}

bool History::import(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return m_model.import(agentName, item, category);
}

bool History::import(const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return m_model.filing().import(filing, item, category);
}

// The caller names the family here, whereas file is given only the agent, the item and the
// category. The generated File members below reach the same model call, each with the family of
// its row.
bool History::fileItem(
    ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return m_model.fileItem(family, agentName, item, category);
}

void History::deleteStowletID(const std::shared_ptr<outlook::Item>& item)
{
    HistoryFiling::deleteStowletID(item);
}

bool History::AttachPeriod(const QString& pstrFileName)
{
    // Needs its name: the object has to live until adopt has returned, and an unnamed temporary
    // would be gone before adopt began.
    const EngineUtils::BusyFails busyFails;
    return m_model.lifeCycle().adopt(pstrFileName);
}

bool History::File(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)
{
    // Unwrapping happens inside the trap, so a variant without an item gives false and a log entry
    // under "File", and the model is not called.
    return s_trap.value(
        "File", false, [&] { return m_model.file(pstrAgentName, OutlookItemVariant::unwrap(pobjItem), pstrCategory); });
}

bool History::Import(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)
{
    return s_trap.value("File", false,
        [&] { return m_model.import(pstrAgentName, OutlookItemVariant::unwrap(pobjItem), pstrCategory); });
}

void History::DeleteStowletID(QVariant& pobjItem)
{
    // The trapped form of deleteStowletID for automation callers: it returns nothing, so a value
    // that holds no item shows only in the log.
    s_trap.run("DeleteStowletID", [&] { HistoryFiling::deleteStowletID(OutlookItemVariant::unwrap(pobjItem)); });
}

// The automation members unwrap the item under their own names, so that a value that holds no item
// is logged there. One set per row of the filed kinds' list.
#define QV_HISTORY_ADD(Member, Family, operation)                                                                      \
    bool History::Member(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)                \
    {                                                                                                                  \
        return s_trap.value(#Member, false, [&] {                                                                      \
            return m_model.routing().operation(                                                                        \
                #Member, ItemFamily::Family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), pstrCategory);       \
        });                                                                                                            \
    }
// Generates two members per stem that differ only in the routing method they call, add or import,
// which is passed along as a bare name. The prefix and stem are joined here, before QV_HISTORY_ADD
// turns the name into text, so the logged name is the full member name.
#define QV_HISTORY_COPY(Stem, Family)                                                                                  \
    QV_HISTORY_ADD(Add##Stem, Family, add) QV_HISTORY_ADD(Import##Stem, Family, import)
// Gives the found copies as an automation collection. When the search or the unwrapping fails, the
// answer is an empty handle, which callers must check before they use it as a collection.
#define QV_HISTORY_FIND(Stem, Family)                                                                                  \
    ObjectHandle History::Find##Stem(const QString& pstrAgentName, QVariant& pobjItem)                                 \
    {                                                                                                                  \
        return s_trap.value("Find" #Stem, ObjectHandle(), [&] {                                                        \
            return foundItemsCollection(m_model.routing().find(                                                        \
                "Find" #Stem, ItemFamily::Family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem)));               \
        });                                                                                                            \
    }
// Defines the same member name as QV_HISTORY_DELETE_ITSELF below, so a row may select only one of
// the two for its stem; both together would define the function twice. This one passes the item on
// without checking its type here.
#define QV_HISTORY_DELETE(Stem, Family)                                                                                \
    bool History::Delete##Stem(const QString& pstrAgentName, QVariant& pobjItem)                                       \
    {                                                                                                                  \
        return s_trap.value("Delete" #Stem, false, [&] {                                                               \
            return m_model.routing().deleteCopy(                                                                       \
                "Delete" #Stem, ItemFamily::Family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem));              \
        });                                                                                                            \
    }
// The family's filing handler by its own name, logged under it as File logs it.
#define QV_HISTORY_FILE(Stem, Family)                                                                                  \
    bool History::File##Stem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)            \
    {                                                                                                                  \
        return s_trap.value("File" #Stem, false, [&] {                                                                 \
            return m_model.fileItem(                                                                                   \
                ItemFamily::Family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), pstrCategory);                \
        });                                                                                                            \
    }
// A copy that deletes itself: one of another type is refused (type mismatch, logged) and stays.
#define QV_HISTORY_DELETE_ITSELF(Stem, Family)                                                                         \
    bool History::Delete##Stem(const QString& pstrAgentName, QVariant& pobjItem)                                       \
    {                                                                                                                  \
        return s_trap.value("Delete" #Stem, false, [&] {                                                               \
            const std::shared_ptr<outlook::Item> copy = OutlookItemVariant::unwrap(pobjItem);                          \
            requireItemOfType(copy, FamilyRoute::of(ItemFamily::Family).typeName);                                     \
            return m_model.routing().deleteCopy("Delete" #Stem, ItemFamily::Family, pstrAgentName, copy);              \
        });                                                                                                            \
    }
// Two columns of the row decide what is generated: FamilyMembers chooses among the copy, find and
// delete macros, HistoryMembers between the filing handler and the copy that deletes itself. The
// macros are handed over by name and expanded only where the column selects them. Kind,
// StoreMembers and Comparison are not used here but must stay, to match the width of a row.
#define QV_HISTORY_KIND(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)                   \
    QV_KIND_MEMBERS(FamilyMembers, QV_HISTORY_COPY, QV_HISTORY_FIND, QV_HISTORY_DELETE, Stem, Family)                  \
    QV_KIND_HISTORY_MEMBERS(HistoryMembers, QV_HISTORY_FILE, QV_HISTORY_DELETE_ITSELF, Stem, Family)

// The second pass over the list. Every function defined by it needs its declaration in the class,
// so a new row or a changed column has to be matched there or the build fails. The macros are
// undefined straight afterwards, as nothing below needs them.
QV_FILED_KINDS(QV_HISTORY_KIND)

#undef QV_HISTORY_KIND
#undef QV_HISTORY_ADD
#undef QV_HISTORY_COPY
#undef QV_HISTORY_FIND
#undef QV_HISTORY_DELETE
#undef QV_HISTORY_FILE
#undef QV_HISTORY_DELETE_ITSELF

ObjectHandle History::GetExtendedAppointmentRecurences()
{
    // Unlike the generated Find members, this one has no trap around it, so an exception that the
    // routing lets through reaches the caller. The member's name is still passed to the routing as
    // text, and must be kept in step if the member is renamed.
    return foundItemsCollection(
        m_model.routing().extendedRecurences("GetExtendedAppointmentRecurences", ItemFamily::Appointment));
}

ObjectHandle History::GetExtendedTaskRecurences()
{
    // The same search as for appointments, with the task family; only the family and the routine
    // name differ.
    return foundItemsCollection(m_model.routing().extendedRecurences("GetExtendedTaskRecurences", ItemFamily::Task));
}

} // namespace qv
