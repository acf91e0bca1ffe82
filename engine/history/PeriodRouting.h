#pragma once

#include "engine/core/FileSpan.h"
#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

class HistoryPeriod;

// The history's item operations across its periods: adding and importing an item into the
// period that covers its date (made when none does), finding its archived copies, and deleting
// them. A period covers a date when FirstEntry <= date <= LastEntry; of several, the last held
// wins. Every pass reads the periods afresh. Each family's rules come from its FamilyRoute row:
//
//   - generic, mail, note, contact and distribution list items go to one period: the one covering
//     the first date (the last date for contacts and distribution lists);
//   - appointments and tasks go to every period their span touches, and to a period made for
//     their first date when none covers it;
//   - finds of generic, note, appointment, task, contact and distribution list items need the
//     item's identity property (without one nothing is archived: an empty list); appointments and
//     tasks are looked for in every period, contacts and distribution lists in every period that
//     ends after the item's first date, the others in the covering period;
//   - mail deletes go through the covering period to the agent's store; every other delete
//     deletes the given copy itself.
//
// An operation given an agent's name makes the filing context for it once (see FilingContext) and
// hands that down; an operation given a context hands down the one given.
//
// Every member traps its own failures (component "Stowlet", module "History", the routine given)
// and returns what it had reached: no list for a find, False, or True for an appointment or task
// that a period had already taken.
class PeriodRouting
{
public:
    using Periods = std::function<QList<std::shared_ptr<HistoryPeriod>>()>;
    // A new period whose span holds the date, held by the history; nullptr when none can be made.
    using MakePeriod = std::function<std::shared_ptr<HistoryPeriod>(AutomationDate date)>;
    // The filing context of the agent of that name.
    using MakeContext = std::function<FilingContext(const QString& agentName)>;

    PeriodRouting(Periods periods, MakePeriod makePeriod, MakeContext makeContext);

    // The item's span is worked out once per operation, or once per filing when the filing hands
    // its own (FileSpan::Once) to each step; the periods and agent stores take it from there.
    bool add(const char* routine, ItemFamily family, const QString& agentName,
        const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool add(const char* routine, ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, const QString& category, FileSpan::Once& span);
    bool import(const char* routine, ItemFamily family, const QString& agentName,
        const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool import(const char* routine, ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, const QString& category, FileSpan::Once& span);
    FoundItems find(
        const char* routine, ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item);
    FoundItems find(const char* routine, ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, FileSpan::Once& span);
    // Generic and Mail hand a "MailItem" to its period; any other family or item is deleted itself.
    bool deleteCopy(
        const char* routine, ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item);
    bool deleteCopy(const char* routine, ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item);
    // Appointment or Task: the recurring items of every period, in period order.
    FoundItems extendedRecurences(const char* routine, ItemFamily family);

    // Whether the item carries the identity property (a note among its own properties); a failing
    // lookup counts as none.
    static bool carriesIdentity(const std::shared_ptr<outlook::Item>& item);

private:
    bool addOrImport(bool import, const char* routine, ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, const QString& category, FileSpan::Once& span);
    bool hand(const char* routine, ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, FileSpan::Once& span,
        const std::function<bool(HistoryPeriod&, const FileSpan&)>& operation);
    std::shared_ptr<HistoryPeriod> covering(AutomationDate date, const FilingContext& filing) const;

    Periods m_periods;
    MakePeriod m_makePeriod;
    MakeContext m_makeContext;
};

} // namespace qv
