#include "platform/runtime/Record.h"

namespace qv {

Record::Record(QString typeName)
    : m_typeName(std::move(typeName))
{
}

QVariant Record::field(const QString& name) const
{
    const qsizetype i = m_names.indexOf(name);
    return i < 0 ? QVariant() : m_values.at(i);
}

void Record::setField(const QString& name, const QVariant& value)
{
    const qsizetype i = m_names.indexOf(name);
    if (i >= 0) {
        m_values[i] = value;
        return;
    }
    m_names.append(name);
    m_values.append(value);
}

} // namespace qv
