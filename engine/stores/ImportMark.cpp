/*
 * Holds one process-wide import name that nested scopes replace and put back, and joins it to
 * entry identifiers.
 */
#include "engine/stores/ImportMark.h"

namespace qv {

ImportMark::ImportMark(const QString& import)
    : m_outer(s_import)
{
    s_import = import;
}

ImportMark::~ImportMark()
{
    s_import = m_outer;
}

std::optional<QString> ImportMark::current(const QString& entryID)
{
    if (!s_import)
        return std::nullopt;
    return *s_import + QLatin1Char(' ') + entryID;
}

} // namespace qv
