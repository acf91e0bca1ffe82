#pragma once

#include "platform/automation/AutomationObject.h"

// Small automation classes served by the test servers, each showing one behaviour of the layer.
namespace qv::test {

// A plain object whose live instances are counted, to see when references end it.
class Item : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue)
public:
    Item();
    ~Item() override;
    static int liveCount();

    int Value() const { return m_value; }
    void setValue(int value) { m_value = value; }
    Q_INVOKABLE int Add(int amount) { return m_value += amount; }

private:
    int m_value = 0;
};

// Raises events, echoes values and calls back into its callers. Changed waits for every listener's
// answer; Notice only informs.
class Source : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int SinkCount READ sinkCount)
    Q_CLASSINFO("DefaultMember", "Value")
    Q_CLASSINFO("Event Changed", "value")
    Q_CLASSINFO("Event Notice", "value")
    Q_CLASSINFO("InformationalEvents", "Notice")
public:
    int Value() const { return m_value; }
    void setValue(int value) { m_value = value; }

    // Raises Changed with a by-reference argument and returns what the listeners left in it.
    Q_INVOKABLE QVariant Fire(const QVariant& start);
    // Raises Notice the same way.
    Q_INVOKABLE QVariant Inform(const QVariant& start);
    Q_INVOKABLE QVariant Echo(const QVariant& value) { return value; }
    Q_INVOKABLE QString KindName(const QVariant& value);
    Q_INVOKABLE qint16 Twice(qint16 value) { return qint16(value * 2); }
    Q_INVOKABLE void Bump(QVariant& value) { value = value.toInt() + 1; }
    Q_INVOKABLE QVariant CallBack(const qv::ObjectHandle& target, const QString& member, const QVariant& argument);
    Q_INVOKABLE bool IsSame(const qv::ObjectHandle& a, const qv::ObjectHandle& b) { return a.isSameObject(b); }
    // A slow call: answers after the given time.
    Q_INVOKABLE void Pause(int milliseconds);
    // Ends the process in the middle of the call.
    Q_INVOKABLE void Crash();
    // Withdraws the events waiting for an answer (as a stop withdraws the engine's question).
    Q_INVOKABLE void Withdraw() { withdrawPendingEvents(); }

private:
    int m_value = 0;
};

// Hands every client the same Item and Source, like the servers' connectors hand out one root.
class Connector : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::ObjectHandle Shared READ Shared)
    Q_PROPERTY(qv::ObjectHandle SharedSource READ SharedSource)
public:
    Connector();
    ~Connector() override;
    ObjectHandle Shared();
    ObjectHandle SharedSource();
};

// Tells a test what the server sees.
class Probe : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(int LiveItems READ LiveItems)
    Q_PROPERTY(qint64 ProcessId READ ProcessId)
    Q_PROPERTY(int ClientReferences READ ClientReferences)
public:
    int LiveItems() const;
    qint64 ProcessId() const;
    int ClientReferences() const;
};

// Lives in the second server: hands on objects of the first.
class Relay : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE qv::ObjectHandle MakeItemInA();
    Q_INVOKABLE qv::ObjectHandle Pass(const qv::ObjectHandle& object) { return object; }
};

} // namespace qv::test
