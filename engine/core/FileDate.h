#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"
#include "interfaces/ErrorLogClient.h"

#include <QVariant>

#include <memory>

namespace qv::outlook {
class Item;
}

namespace qv {

// The span of time by which the archive files one item: First, Last (0 while the span has no end)
// and NoEndDate. setDate() takes them from the item by its type name: received time for mail, post
// and meeting items, creation time (and last modification for contacts) for most others, their own
// times or their series for tasks and appointments. An item of another type changes nothing.
// hitTest() asks whether the span reaches into another span, both ends included.
//
// Callers make one FileDate per item. Failures are logged (component "Stowlet", module "FileDate")
// and never raised: SetDate and setDate() then return false, HitTest false.
class FileDate : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::AutomationDate First READ first WRITE setFirst)
    Q_PROPERTY(qv::AutomationDate Last READ last WRITE setLast)
    Q_PROPERTY(bool NoEndDate READ noEndDate WRITE setNoEndDate)
    Q_CLASSINFO("DefaultMember", "First")
public:
    FileDate();

    // The automation interface. The item is an Outlook item in a variant (OutlookItemVariant).
    Q_INVOKABLE bool SetDate(QVariant& pobjItem);
    // A missing (Empty) last date means the first date alone.
    Q_INVOKABLE bool HitTest(const qv::AutomationDate& pdtmFirstDate, const QVariant& pvarLastDate = QVariant());

    // True when the item's span is usable: First after the zero date and in a year before the
    // process's year bound (EngineProcessValues::yearBound).
    bool setDate(const std::shared_ptr<outlook::Item>& item);
    // The same without a log line: whether the item's dates give a usable span.
    static bool isDated(const std::shared_ptr<outlook::Item>& item);
    // Whether [First, Last] (open at its end while NoEndDate) shares an instant with [from, to].
    bool hitTest(AutomationDate from, AutomationDate to) const;
    bool hitTest(AutomationDate date) const { return hitTest(date, date); }

    AutomationDate first() const { return m_first; }
    void setFirst(AutomationDate value) { m_first = value; }
    AutomationDate last() const { return m_last; }
    void setLast(AutomationDate value) { m_last = value; }
    bool noEndDate() const { return m_noEndDate; }
    void setNoEndDate(bool value) { m_noEndDate = value; }

private:
    // Applies the rule of the item's type; throws on a failed read, leaving the fields written so far.
    void applyRule(const std::shared_ptr<outlook::Item>& item);
    void applyTaskRule(const std::shared_ptr<outlook::Item>& item);
    void applyAppointmentRule(const std::shared_ptr<outlook::Item>& item);
    bool isUsable() const;

    AutomationDate m_first;
    AutomationDate m_last;
    bool m_noEndDate = false;
    ClassRegistration m_registration { QStringLiteral("FileDate"), QStringLiteral("Stowlet") };
};

} // namespace qv
