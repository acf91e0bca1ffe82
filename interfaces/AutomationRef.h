#pragma once

#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qv {

// What every typed reference to an automation object shares: the handle, null or not, and the
// reads, writes and calls by member name that only the wrappers spell. A failed call throws
// AutomationError; the same code serves an object in this process and one across the bus.
class AutomationRef
{
public:
    AutomationRef() = default;
    explicit AutomationRef(ObjectHandle handle)
        : m_handle(std::move(handle))
    {
    }

    bool isNull() const { return m_handle.isNull(); }
    explicit operator bool() const { return !isNull(); }
    const ObjectHandle& handle() const { return m_handle; }
    // The same object, whichever references reach it.
    bool isSameObject(const AutomationRef& other) const { return m_handle.isSameObject(other.m_handle); }

protected:
    QVariant read(const char* property, const QVariantList& args = {}) const
    {
        return m_handle.get(QString::fromLatin1(property), args);
    }
    void write(const char* property, const QVariant& value) const { m_handle.let(QString::fromLatin1(property), value); }
    QVariant call(const char* method, const QVariantList& args = {}) const
    {
        return m_handle.call(QString::fromLatin1(method), args);
    }
    // A method that waits on work or on a person: no call bound.
    QVariant callForWork(const char* method, const QVariantList& args = {}) const
    {
        return m_handle.callForWork(QString::fromLatin1(method), args);
    }

    QString text(const char* property) const { return read(property).toString(); }
    bool flag(const char* property) const { return read(property).toBool(); }
    qint16 int16(const char* property) const { return qint16(read(property).toInt()); }
    qint32 int32(const char* property) const { return read(property).toInt(); }
    qint64 int64(const char* property) const { return read(property).toLongLong(); }
    AutomationDate date(const char* property) const { return read(property).value<AutomationDate>(); }
    ObjectHandle object(const char* property) const { return toHandle(read(property)); }

    // The texts of a collection of texts that a property gives, read in one call.
    QStringList texts(const char* property) const
    {
        QStringList out;
        const ObjectHandle collection = object(property);
        if (collection.isNull())
            return out;
        for (const QVariant& value : collection.call(QStringLiteral("Items")).toList())
            out.append(value.toString());
        return out;
    }

private:
    ObjectHandle m_handle;
};

// A typed reference to a collection of the archive's objects (History.Agents, History.Periods,
// Period.AgentStores, AgentStore.Stores, Agent.Periods): Items() reads every member in one call,
// so that another process walks the collection at once.
template <typename Ref> class CollectionRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    qint32 Count() const { return int32("Count"); }
    // By 1-based position (a number) or by key (a text). A missing member is Nothing or fails,
    // as the collection answers.
    Ref Item(const QVariant& positionOrKey) const { return Ref(toHandle(call("Item", { positionOrKey }))); }
    QList<Ref> Items() const
    {
        QList<Ref> out;
        for (const QVariant& value : call("Items").toList())
            out.append(Ref(toHandle(value)));
        return out;
    }
};

} // namespace qv
