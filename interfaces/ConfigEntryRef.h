#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace qv {

// A typed reference to an entry of the configuration tree, local or in the configuration server.
// Members keep the tree's own names. The tree never raises its own failures (it logs them and
// returns False, Nothing or Empty); a call that fails on the bus throws AutomationError.
class ConfigEntryRef
{
public:
    ConfigEntryRef() = default;
    explicit ConfigEntryRef(ObjectHandle handle)
        : m_handle(std::move(handle))
    {
    }
    // A value that holds an entry (or Nothing).
    static ConfigEntryRef fromVariant(const QVariant& value);
    // A new detached entry, made in the configuration server.
    static ConfigEntryRef create();

    bool isNull() const { return m_handle.isNull(); }
    explicit operator bool() const { return !isNull(); }
    const ObjectHandle& handle() const { return m_handle; }
    QVariant toVariant() const { return QVariant::fromValue(m_handle); }
    bool isSameEntry(const ConfigEntryRef& other) const { return m_handle.isSameObject(other.m_handle); }

    QString Reference() const;
    QString SubReference() const;
    QString Name() const;
    qint16 Index() const;
    ConfigEntryRef Parent() const;
    QString ContentType() const;
    // ContentType let: changes the type, converting the content.
    void SetContentType(const QString& type) const;

    // The entry at a dotted reference below this one; with create, missing levels are made and
    // the last one takes the type and default. Null when there is none.
    ConfigEntryRef Entry(const QString& reference, bool create = false, const QString& contentType = QString(),
        const QVariant& defaultValue = QVariant()) const;
    QVariant GetContent(const QString& reference = QString()) const;
    bool SetContent(const QVariant& value, const QString& reference = QString(), const QVariant& before = QVariant(),
        const QVariant& after = QVariant()) const;
    // SetContent with an entry: attaches a detached entry under this one (or under a reference).
    bool Attach(const ConfigEntryRef& child, const QString& reference = QString()) const;

    // The children in their order, fetched in one call; empty when the entry never had any.
    QList<ConfigEntryRef> ConfigEntries() const;
    ConfigEntryRef NewEntry(bool autoName, qint16 index = 0) const;
    bool SetName(const QString& name, bool autoName) const;
    ConfigEntryRef Copy() const;
    void Remove(const QString& reference = QString()) const;
    void Delete() const;

    bool LoadFromFile(const QString& fileName) const;
    bool SaveToFile(const QString& fileName = QString()) const;
    QString XML() const;
    void SetXML(const QString& text) const;

private:
    ObjectHandle m_handle;
};

} // namespace qv
