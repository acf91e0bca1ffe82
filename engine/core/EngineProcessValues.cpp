/*
 * Holds the engine's property names, date pattern and year bound in one static struct, which the
 * getters and setters reach through values(). The three companion names are not stored but built
 * from the identity or stamp name on each call, so they follow a later set at once.
 */
#include "engine/core/EngineProcessValues.h"

namespace qv {

namespace {
    // The engine serves every call on one thread, so the values need no lock.
    struct Values
    {
        QString identityPropertyName;
        QString modStampPropertyName;
        QString modStampFormat;
        qint16 yearBound = EngineProcessValues::defaultYearBound;
    };

    Values& values()
    {
        static Values s_values;
        return s_values;
    }
} // namespace

QString EngineProcessValues::identityPropertyName()
{
    return values().identityPropertyName;
}

QString EngineProcessValues::identitySourcePropertyName()
{
    const QString& identity = values().identityPropertyName;
    // An empty identity name must not yield the bare suffix, which would look like a usable
    // property name. An identity "Id" gives "IdSource".
    return identity.isEmpty() ? QString() : identity + QStringLiteral("Source");
}

QString EngineProcessValues::importMarkPropertyName()
{
    const QString& identity = values().identityPropertyName;
    return identity.isEmpty() ? QString() : identity + QStringLiteral("Import");
}

void EngineProcessValues::setIdentityPropertyName(const QString& name)
{
    values().identityPropertyName = name;
}

QString EngineProcessValues::modStampPropertyName()
{
    return values().modStampPropertyName;
}

void EngineProcessValues::setModStampPropertyName(const QString& name)
{
    values().modStampPropertyName = name;
}

QString EngineProcessValues::contentDigestPropertyName()
{
    const QString& stamp = values().modStampPropertyName;
    return stamp.isEmpty() ? QString() : stamp + QStringLiteral("Digest");
}

QString EngineProcessValues::modStampFormat()
{
    return values().modStampFormat;
}

void EngineProcessValues::setModStampFormat(const QString& pattern)
{
    values().modStampFormat = pattern;
}

qint16 EngineProcessValues::yearBound()
{
    return values().yearBound;
}

void EngineProcessValues::setYearBound(qint16 year)
{
    values().yearBound = year;
}

void EngineProcessValues::reset()
{
    // Assigning a fresh struct empties the three texts and restores the default year bound, so a
    // member added to Values is reset here too.
    values() = Values {};
}

} // namespace qv
