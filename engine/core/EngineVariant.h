#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QVariant>

namespace qv {

// Reads a variant as one automation kind with the runtime's coercion rules, as the engine's
// routines read configuration contents and arguments. A value that does not convert throws
// AutomationError (13 type mismatch, 6 overflow), which the calling routine's trap logs.
class EngineVariant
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
};

} // namespace qv
