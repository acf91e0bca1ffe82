/*
 * Gives a period its two faces over the same parts: typed calls for the history and the agent
 * stores, and automation members for clients, whose items and names may arrive in variants. Both
 * end in the same calls: values kept in the configuration go to m_settings, work on the agent
 * stores to m_model, and whatever touches the file or its root folder to the store file the model
 * holds. Several pairs of methods differ only in the case of their first letter, and they are not
 * always interchangeable.
 */
#include "engine/periods/Period.h"

#include "engine/core/ItemKindList.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/periods/PeriodOwner.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationCollection.h"

namespace qv {

namespace {
    // Holds the component and module names for the log; each use adds the member's name. value()
    // hands back the given fallback when the work fails, run() is for members without a result.
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Period"));
} // namespace

// The model keeps working with m_settings, so that member must stay declared before m_model in the
// class. The owner is passed as a function because shared_from_this() cannot work during
// construction, when no shared pointer holds the period yet.
Period::Period()
    : m_model(m_settings, *this, [this] { return asAgentStoreOwner(); })
{
}

Period::~Period() = default;

// Works only while a shared pointer holds the period; one built on the stack would make
// shared_from_this() throw. The result shares ownership with the period, so whoever keeps it keeps
// the period alive.
std::shared_ptr<AgentStoreOwner> Period::asAgentStoreOwner()
{
    return std::dynamic_pointer_cast<AgentStoreOwner>(shared_from_this());
}

// The owner is taken into a shared pointer first, so the history cannot end between the test and
// the call. A period without an owner gives the same empty handle as a failure does.
ObjectHandle Period::parentHandle()
{
    return s_trap.value("Parent", ObjectHandle(), [&] {
        const std::shared_ptr<PeriodOwner> held = owner();
        return held ? held->automationHandle() : ObjectHandle();
    });
}

void Period::setParentHandle(const ObjectHandle& history)
{
    // The handle is converted before setOwner is called, so an object of the wrong type leaves the
    // present owner in place.
    s_trap.run("Parent", [&] { m_model.setOwner(localOrNothing<PeriodOwner>(history)); });
}

// ---- The agent stores ----

QVariant Period::AgentStore(const QVariant& pstrAgentStore)
{
    return m_model.agentStore(pstrAgentStore);
}

// Differs from AgentStore for names that look like keys. With an agent named "1", AgentStore("1")
// gives the store held under key "1" if there is one, while this looks only for the store named
// "1".
ObjectHandle Period::namedAgentStore(const QString& agentName)
{
    return m_model.namedAgentStore(agentName);
}

bool Period::hasAgentStore(const QString& agentName)
{
    return m_model.hasAgentStore(agentName);
}

qint64 Period::agentItemsCount(const QString& agentName)
{
    return m_model.agentItemsCount(agentName);
}

AutomationDate Period::fileWatermark(const QString& agentName)
{
    return m_model.fileWatermark(agentName);
}

// The name is converted inside the trap, so a value that cannot be read as text is logged under
// this member and answered with the zero date.
AutomationDate Period::FileWatermark(const QVariant& pstrAgentName)
{
    return s_trap.value("FileWatermark", AutomationDate {},
        [&] { return m_model.fileWatermark(SettingVariant::toOptionalText(pstrAgentName)); });
}

// The history's deletePeriod() comes through here too, so its failures are logged under the same
// name as a client's.
void Period::Delete()
{
    s_trap.run("Delete", [&] { m_model.tearDown(); });
}

std::shared_ptr<PeriodAgentStore> Period::agentStoreNamed(const QString& agentName)
{
    return m_model.agentStoreNamed(agentName);
}

std::shared_ptr<AutomationObject> Period::heldAgentStoreNamed(const QString& agentName)
{
    return m_model.heldAgentStoreNamed(agentName);
}

qint64 Period::itemsCount()
{
    return m_model.itemsCount();
}

AutomationDate Period::mostRecentStore()
{
    return m_model.mostRecentStore();
}

AutomationDate Period::earliestStore()
{
    return m_model.earliestStore();
}

// The False it returns is no sign of failure; resetWatermark() drops it for that reason, and so
// can other callers. The same holds for ResetSearchItems.
bool Period::ResetWatermark()
{
    return m_model.resetWatermark();
}

bool Period::ResetSearchItems()
{
    return m_model.resetSearchItems();
}

// ---- The period among its siblings, and against its store ----

bool Period::Validate()
{
    return m_model.validate();
}

// Validate gives only true or false. A caller that must choose between dropping a period and
// keeping it for the next load needs this one, which tells a store that does not match from one
// that could not be reached.
PeriodCheck Period::check(QString& reason)
{
    return m_model.check(reason);
}

bool Period::Conflicted()
{
    return m_model.conflicted();
}

// The history's adoptFile() arrives here as well. Not to be mixed up with setFileName below, which
// writes the name to the settings and does not go through the adoption.
bool Period::SetFileName(const QString& pstrFileName)
{
    return m_model.adoptFile(pstrFileName);
}

// ---- What the agent stores ask ----

std::shared_ptr<outlook::Folder> Period::storeFolder(RunMemo* memo)
{
    return m_model.storeFile().storeFolder(memo);
}

QString Period::agentTypeName(const QString& agentName)
{
    return m_model.agentTypeName(agentName);
}

std::optional<AgentStoreOwner::StoreRule> Period::storeRule(const QString& agentName)
{
    return m_model.storeRule(agentName);
}

AutomationDate Period::periodReferenceDate()
{
    return m_model.periodReferenceDate();
}

std::optional<AgentStoreOwner::Items> Period::agentRecurences(const QString& agentName, const QString& typeName)
{
    return m_model.agentRecurences(agentName, typeName);
}

std::shared_ptr<outlook::NameSpace> Period::nameSpace()
{
    return m_model.storeFile().nameSpace();
}

// ---- The store file ----

QString Period::fileName()
{
    return m_settings.fileName();
}

QString Period::storedFileName()
{
    return m_settings.storedFileName();
}

void Period::setFileName(const QString& name)
{
    m_settings.setFileName(name);
}

QString Period::MakeFileName()
{
    return m_settings.makeFileName();
}

QString Period::fullFileName()
{
    return m_model.storeFile().fullFileName();
}

QString Period::fullBackupFileName()
{
    return m_model.storeFile().fullBackupFileName();
}

qint64 Period::fileSize()
{
    return m_model.storeFile().fileSize();
}

// More than a date setter, also when a client writes the BackupRecorded property: the second step
// notes what the backup copy holds. Call it once the copy is in place, or the note would not
// describe the backup just made.
void Period::setBackupRecorded(AutomationDate value)
{
    m_settings.setBackupRecorded(value);
    m_model.storeFile().noteBackupCopy();
}

bool Period::sourceReleased()
{
    return m_model.storeFile().sourceReleased();
}

bool Period::SyncFileAndFolderName()
{
    return m_model.storeFile().syncFileAndFolderName();
}

bool Period::CheckForExistingPeriodFolder()
{
    return m_model.storeFile().checkForExistingPeriodFolder();
}

// The argument defaults to true, so a bare Folder() may attach or make the store. Pass false to
// look without doing either.
std::shared_ptr<outlook::Folder> Period::Folder(bool create)
{
    return m_model.storeFile().folder(create);
}

void Period::detachStore()
{
    m_model.storeFile().detachStore();
}

// The history's one-argument changeFolderFormat() comes this way too, so it must also expect a
// held store file as an exception and not as false. No root folder is at hand here, hence the
// nullptr.
bool Period::ChangeFolderFormat(const QString& pstrFolderFormat)
{
    // A held store file reaches the caller as such (LoggedBusy), not as a refused template.
    return m_model.storeFile().changeFolderFormat(pstrFolderFormat, nullptr, PeriodStoreFile::OnBusy::Throw);
}

// For a caller that already has the root folder. It names no busy rule, so the store file's
// default applies instead of the Throw chosen above.
bool Period::changeFolderFormat(const QString& format, const std::shared_ptr<outlook::Folder>& rootFolder)
{
    return m_model.storeFile().changeFolderFormat(format, rootFolder);
}

bool Period::UpdateStructure()
{
    return m_model.storeFile().updateStructure();
}

AutomationDate Period::Watermark()
{
    return m_model.storeFile().watermark();
}

bool Period::TestWatermark(AutomationDate pdtmWatermark)
{
    return m_model.storeFile().testWatermark(pdtmWatermark);
}

bool Period::IntegrityCheck()
{
    return m_model.storeFile().integrityCheck();
}

AutomationDate Period::backupLocated()
{
    return m_model.storeFile().backupLocated();
}

qint32 Period::backupStatus()
{
    return m_model.storeFile().backupStatus();
}

// ---- Item operations ----

FoundItems Period::findItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
    const std::optional<FileSpan>& span)
{
    return m_model.findItem(family, filing, item, span);
}

// Adding and importing share one path in the model; the first argument tells them apart, false
// here and true in importItem.
bool Period::addItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
    const QString& category, const std::optional<FileSpan>& span)
{
    return m_model.addOrImport(false, family, filing, item, category, span);
}

bool Period::importItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
    const QString& category, const std::optional<FileSpan>& span)
{
    return m_model.addOrImport(true, family, filing, item, category, span);
}

bool Period::deleteItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
    const std::optional<FileSpan>& span)
{
    return m_model.deleteItem(family, filing, item, span);
}

FoundItems Period::extendedRecurences(ItemFamily family)
{
    return m_model.extendedRecurences(family);
}

// The automation members unwrap the item under their own names, so that a value that holds no item
// is logged there. One set per row of the filed kinds' list.
#define QV_PERIOD_FIND(Stem, Family)                                                                                   \
    ObjectHandle Period::Find##Stem(const QString& pstrAgentName, QVariant& pobjItem)                                  \
    {                                                                                                                  \
        return s_trap.value("Find" #Stem, ObjectHandle(), [&] {                                                        \
            return foundItemsCollection(m_model.findItem(                                                              \
                ItemFamily::Family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), std::nullopt));               \
        });                                                                                                            \
    }
// Member serves both as the method's name and, turned into text, as its name in the log. Family in
// ItemFamily::Family is the macro's parameter, not an enumerator. No span is passed, since a
// client's call arrives without one worked out.
#define QV_PERIOD_ADD(Member, Family, import)                                                                          \
    bool Period::Member(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)                 \
    {                                                                                                                  \
        return s_trap.value(#Member, false, [&] {                                                                      \
            return m_model.addOrImport(import, ItemFamily::Family, pstrAgentName,                                      \
                OutlookItemVariant::unwrap(pobjItem), pstrCategory, std::nullopt);                                     \
        });                                                                                                            \
    }
// For example, the stem TaskItem with the family Task gives AddTaskItem, which passes false, and
// ImportTaskItem, which passes true.
#define QV_PERIOD_COPY(Stem, Family) QV_PERIOD_ADD(Add##Stem, Family, false) QV_PERIOD_ADD(Import##Stem, Family, true)
// False stands both for a delete that failed and for a period without that agent's store; only the
// failure is logged by the trap here.
#define QV_PERIOD_DELETE(Stem, Family)                                                                                 \
    bool Period::Delete##Stem(const QString& pstrAgentName, QVariant& pobjItem)                                        \
    {                                                                                                                  \
        return s_trap.value("Delete" #Stem, false, [&] {                                                               \
            return m_model.deleteItem(                                                                                 \
                ItemFamily::Family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), std::nullopt);                \
        });                                                                                                            \
    }
// The list hands every column of a row to one macro, so all seven must be named although only
// Stem, Family and FamilyMembers are used. FamilyMembers decides which of the three member macros
// a kind gets: mail items have all of them, GenMessageItem only the find.
#define QV_PERIOD_KIND(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)                    \
    QV_KIND_MEMBERS(FamilyMembers, QV_PERIOD_COPY, QV_PERIOD_FIND, QV_PERIOD_DELETE, Stem, Family)

// Defines the members, while their declarations are written out in Period.h because moc does not
// see members made by this expansion. A new row with members for the period therefore needs its
// declarations there, and its adds, imports and deletes also belong in the "Changes" list, or they
// count as members that only read.
QV_FILED_KINDS(QV_PERIOD_KIND)

#undef QV_PERIOD_KIND
#undef QV_PERIOD_FIND
#undef QV_PERIOD_ADD
#undef QV_PERIOD_COPY
#undef QV_PERIOD_DELETE

ObjectHandle Period::GetExtendedAppointmentRecurences()
{
    // Written by hand, as it takes neither an agent name nor an item and exists for appointments
    // and tasks alone. The found items are wrapped in a collection because a client receives a
    // single object.
    return foundItemsCollection(m_model.extendedRecurences(ItemFamily::Appointment));
}

ObjectHandle Period::GetExtendedTaskRecurences()
{
    return foundItemsCollection(m_model.extendedRecurences(ItemFamily::Task));
}

} // namespace qv
