#include "interfaces/LogPlace.h"

#include <QVariantList>

namespace qv {

QVariant LogPlace::toVariant() const
{
    return QVariantList { path, run, runStart, lineStart, lineEnd };
}

std::optional<LogPlace> LogPlace::fromVariant(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    const QVariantList parts = value.toList();
    if (parts.size() != 5)
        return std::nullopt;
    LogPlace place { parts.at(0).toString(), parts.at(1).toInt(), parts.at(2).toLongLong(), parts.at(3).toLongLong(),
        parts.at(4).toLongLong() };
    if (place.lineStart < place.runStart || place.lineEnd < place.lineStart)
        return std::nullopt;
    return place;
}

} // namespace qv
