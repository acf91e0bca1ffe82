#pragma once

#include <QDateTime>
#include <QVariant>

// Date-times are held to the whole second, as seconds since the Unix epoch in the store and as
// local QDateTime in the object model. 1 January 4501 00:00 is the "none" date of a date
// property that holds no value.
namespace qv::outlook::storedtime {

inline QDateTime noneDate()
{
    return QDateTime(QDate(4501, 1, 1), QTime(0, 0));
}

inline QDateTime wholeSeconds(const QDateTime& value)
{
    if (!value.isValid())
        return value;
    return QDateTime::fromSecsSinceEpoch(value.toSecsSinceEpoch());
}

inline QVariant toStored(const QDateTime& value)
{
    if (!value.isValid() || value == noneDate())
        return QVariant(QMetaType::fromType<qint64>());
    return value.toSecsSinceEpoch();
}

inline QDateTime fromStored(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return noneDate();
    return QDateTime::fromSecsSinceEpoch(value.toLongLong());
}

} // namespace qv::outlook::storedtime
