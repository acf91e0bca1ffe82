#pragma once

#include "engine/core/FileSpan.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"
#include "interfaces/ErrorLogClient.h"

#include <QVariant>

#include <memory>

namespace qv::outlook {
class Item;
}

namespace qv {

// The automation object around an item's filing span (FileSpan): First, Last (0 while the span has
// no end) and NoEndDate, set from an item by SetDate; HitTest asks whether the span reaches into
// another span, both ends included. An item of a type without a date rule changes nothing.
//
// Clients make one FileDate per item; each one is counted with the error log while it lives. The
// engine's own filing uses FileSpan directly. Failures are logged (component "Stowlet", module
// "FileDate") and never raised: SetDate and setDate() then return false, HitTest false.
class FileDate : public AutomationObject
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "SetDate")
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
    // Whether [First, Last] (open at its end while NoEndDate) shares an instant with [from, to].
    bool hitTest(AutomationDate from, AutomationDate to) const { return m_span.hitTest(from, to); }
    bool hitTest(AutomationDate date) const { return m_span.hitTest(date); }

    AutomationDate first() const { return m_span.first; }
    void setFirst(AutomationDate value) { m_span.first = value; }
    AutomationDate last() const { return m_span.last; }
    void setLast(AutomationDate value) { m_span.last = value; }
    bool noEndDate() const { return m_span.noEndDate; }
    void setNoEndDate(bool value) { m_span.noEndDate = value; }
    const FileSpan& span() const { return m_span; }

private:
    FileSpan m_span;
    ClassRegistration m_registration { QStringLiteral("FileDate"), QStringLiteral("Stowlet") };
};

} // namespace qv
