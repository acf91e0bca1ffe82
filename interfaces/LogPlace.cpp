/*
 * Packs a log line's place into a flat array for the interface and rebuilds it, refusing arrays of
 * the wrong shape or order.
 */
#include "interfaces/LogPlace.h"

#include <QVariantList>

namespace qv {

QVariant LogPlace::toVariant() const
{
    // The device and inode travel as 64-bit whole numbers, bit for bit.
    return QVariantList { path, run, runStart, lineStart, lineEnd, qint64(file.device), qint64(file.inode) };
}

std::optional<LogPlace> LogPlace::fromVariant(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    const QVariantList parts = value.toList();
    if (parts.size() != 5 && parts.size() != 7)
        return std::nullopt;
    LogPlace place { parts.at(0).toString(), parts.at(1).toInt(), parts.at(2).toLongLong(), parts.at(3).toLongLong(),
        parts.at(4).toLongLong(), {} };
    // The casts restore the unsigned bits: a device of 2^64-1 travels as -1.
    if (parts.size() == 7)
        place.file = { quint64(parts.at(5).toLongLong()), quint64(parts.at(6).toLongLong()) };
    // Offsets 0, 120, 180 pass; 200, 120, 180 give none.
    if (place.lineStart < place.runStart || place.lineEnd < place.lineStart)
        return std::nullopt;
    return place;
}

} // namespace qv
