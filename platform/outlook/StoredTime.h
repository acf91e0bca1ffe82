#pragma once

#include "platform/runtime/LocalTime.h"

#include <QDateTime>
#include <QVariant>

#include <cstdlib>

// Date-times are held to the whole second, as seconds since the Unix epoch in the store and as
// local date-times in the object model. Those the model makes carry their local offset (see
// LocalTime), so that reading a store's rows never asks for the zone file. 1 January 4501 00:00
// is the "none" date of a date property that holds no value.
namespace qv::outlook::storedtime {

inline QDateTime noneDate()
{
    return QDateTime(QDate(4501, 1, 1), QTime(0, 0));
}

// Whether the value is the "none" date: its local wall-clock time is 1 January 4501 00:00.
inline bool isNoneDate(const QDateTime& value)
{
    // No zone is a day or more from UTC: an instant further from that midnight is some other
    // date without asking the zone.
    static const qint64 noneInUtc = QDateTime(QDate(4501, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    if (value.isValid() && std::abs(value.toSecsSinceEpoch() - noneInUtc) > 2 * 86400)
        return false;
    const QDateTime local = LocalTime::toLocal(value);
    return local.date() == QDate(4501, 1, 1) && local.time() == QTime(0, 0);
}

inline QDateTime wholeSeconds(const QDateTime& value)
{
    if (!value.isValid())
        return value;
    return LocalTime::fromSecsSinceEpoch(value.toSecsSinceEpoch());
}

inline QVariant toStored(const QDateTime& value)
{
    if (!value.isValid() || isNoneDate(value))
        return QVariant(QMetaType::fromType<qint64>());
    return value.toSecsSinceEpoch();
}

inline QDateTime fromStored(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return noneDate();
    return LocalTime::fromSecsSinceEpoch(value.toLongLong());
}

} // namespace qv::outlook::storedtime
