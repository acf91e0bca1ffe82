/*
 * Keeps field names and values in parallel lists, with a hash from name to list index that both
 * lookup and assignment go through.
 */
#include "platform/runtime/Record.h"

namespace qv {

Record::Record(QString typeName)
    : m_typeName(std::move(typeName))
{
}

QVariant Record::field(const QString& name) const
{
    const auto place = m_places.constFind(name);
    return place == m_places.cend() ? QVariant() : m_values.at(*place);
}

void Record::setField(const QString& name, const QVariant& value)
{
    const auto place = m_places.constFind(name);
    if (place != m_places.cend()) {
        m_values[*place] = value;
        return;
    }
    // The size before the append is the index the new field will have.
    m_places.insert(name, m_names.size());
    m_names.append(name);
    m_values.append(value);
}

} // namespace qv
