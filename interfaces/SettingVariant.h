#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QVariant>

namespace qv {

// The setting converters: read a variant as one automation kind with the runtime's coercion rules,
// as the engine and its clients read configuration contents (the conversions of their
// ConfigSettings) and the engine reads its arguments. A value that does not convert throws
// AutomationError (13 type mismatch, 6 overflow), which the calling routine's trap logs.
class SettingVariant
{
public:
    static bool toBoolean(const QVariant& value);
    static qint16 toInteger(const QVariant& value);
    static qint32 toLong(const QVariant& value);
    static QString toText(const QVariant& value);
    // An optional argument as text: one left out (an invalid variant) reads as empty text.
    static QString toOptionalText(const QVariant& value);
    static double toDouble(const QVariant& value);
    static AutomationDate toDate(const QVariant& value);
    // Only a stored date counts: any other content (a date written as text, say) reads as the zero
    // date.
    static AutomationDate toStoredDate(const QVariant& value);
    // The content as stored, so that a missing key (an invalid variant) differs from any value.
    static QVariant asStored(const QVariant& value);
};

} // namespace qv
