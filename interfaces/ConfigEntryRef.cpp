#include "interfaces/ConfigEntryRef.h"

#include "interfaces/ConfigClient.h"

namespace qv {

ConfigEntryRef ConfigEntryRef::fromVariant(const QVariant& value)
{
    return ConfigEntryRef(toHandle(value));
}

ConfigEntryRef ConfigEntryRef::create()
{
    return ConfigEntryRef(
        ObjectHandle::create(QString::fromLatin1(ConfigClient::serverProgram), QStringLiteral("ConfigEntry")));
}

QString ConfigEntryRef::Reference() const
{
    return m_handle.get(QStringLiteral("Reference")).toString();
}

QString ConfigEntryRef::SubReference() const
{
    return m_handle.get(QStringLiteral("SubReference")).toString();
}

QString ConfigEntryRef::Name() const
{
    return m_handle.get(QStringLiteral("Name")).toString();
}

qint16 ConfigEntryRef::Index() const
{
    return m_handle.get(QStringLiteral("Index")).value<qint16>();
}

ConfigEntryRef ConfigEntryRef::Parent() const
{
    return fromVariant(m_handle.get(QStringLiteral("Parent")));
}

QString ConfigEntryRef::ContentType() const
{
    return m_handle.get(QStringLiteral("ContentType")).toString();
}

void ConfigEntryRef::SetContentType(const QString& type) const
{
    m_handle.let(QStringLiteral("ContentType"), type);
}

ConfigEntryRef ConfigEntryRef::Entry(
    const QString& reference, bool create, const QString& contentType, const QVariant& defaultValue) const
{
    QVariantList args { reference, create, contentType };
    if (defaultValue.isValid())
        args.append(defaultValue);
    return fromVariant(m_handle.call(QStringLiteral("Entry"), args));
}

QVariant ConfigEntryRef::GetContent(const QString& reference) const
{
    return m_handle.call(QStringLiteral("GetContent"), { reference });
}

bool ConfigEntryRef::SetContent(
    const QVariant& value, const QString& reference, const QVariant& before, const QVariant& after) const
{
    QVariantList args { value, reference };
    if (before.isValid() || after.isValid())
        args << before << after;
    return m_handle.call(QStringLiteral("SetContent"), args).toBool();
}

bool ConfigEntryRef::Attach(const ConfigEntryRef& child, const QString& reference) const
{
    return SetContent(child.toVariant(), reference);
}

QList<ConfigEntryRef> ConfigEntryRef::ConfigEntries() const
{
    QList<ConfigEntryRef> children;
    const ObjectHandle list = toHandle(m_handle.call(QStringLiteral("ConfigEntries")));
    if (list.isNull())
        return children;
    const QVariantList items = list.call(QStringLiteral("Items")).toList();
    children.reserve(items.size());
    for (const QVariant& item : items)
        children.append(fromVariant(item));
    return children;
}

ConfigEntryRef ConfigEntryRef::NewEntry(bool autoName, qint16 index) const
{
    return fromVariant(m_handle.call(QStringLiteral("NewEntry"), { autoName, QVariant::fromValue(index) }));
}

bool ConfigEntryRef::SetName(const QString& name, bool autoName) const
{
    return m_handle.call(QStringLiteral("SetName"), { name, autoName }).toBool();
}

ConfigEntryRef ConfigEntryRef::Copy() const
{
    return fromVariant(m_handle.call(QStringLiteral("Copy")));
}

void ConfigEntryRef::Remove(const QString& reference) const
{
    m_handle.call(QStringLiteral("Remove"), { reference });
}

void ConfigEntryRef::Delete() const
{
    m_handle.call(QStringLiteral("Delete"));
}

bool ConfigEntryRef::LoadFromFile(const QString& fileName) const
{
    return m_handle.call(QStringLiteral("LoadFromFile"), { fileName }).toBool();
}

bool ConfigEntryRef::SaveToFile(const QString& fileName) const
{
    return m_handle.call(QStringLiteral("SaveToFile"), { fileName }).toBool();
}

QString ConfigEntryRef::XML() const
{
    return m_handle.get(QStringLiteral("XML")).toString();
}

void ConfigEntryRef::SetXML(const QString& text) const
{
    m_handle.let(QStringLiteral("XML"), text);
}

} // namespace qv
