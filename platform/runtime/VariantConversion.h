#pragma once

#include "platform/runtime/AutomationTypes.h"
#include "platform/runtime/Converted.h"

#include <QString>
#include <QVariant>

namespace qv {

// The automation value kinds as held in a QVariant: Empty is an invalid QVariant, Null holds
// std::nullptr_t, Boolean bool, Byte quint8, Integer qint16, Long qint32, Single float, Double
// double, Currency, Decimal and Date the automation types, String QString. Other is anything else.
enum class VariantKind {
    Empty,
    Null,
    Boolean,
    Byte,
    Integer,
    Long,
    Single,
    Double,
    Currency,
    Decimal,
    Date,
    String,
    Object, // a reference to an automation object
    Array,  // a QVariantList
    Record, // a qv::Record
    Other
};

// Conversions between text and the value kinds by the user's regional settings, and between the
// kinds. Whole-number kinds round a fraction half to the even neighbour (2.5 gives 2, 3.5 gives 4);
// a value outside a kind's range is an Overflow failure and text that is no value of the kind a
// Type mismatch failure, never a silent zero.
class VariantConversion
{
public:
    static VariantKind kindOf(const QVariant& value);
    static QVariant makeNull();

    // The general text form: "True"/"False", numbers without digit grouping and with the regional
    // decimal separator (doubles to 15 and singles to 7 whole digits before switching to "1E+20"),
    // dates in the general date form, Empty as empty text. Null and Other fail.
    static Converted<QString> toText(const QVariant& value);
    // Regional text into a kind; String and Empty take any text.
    static Converted<QVariant> fromText(const QString& text, VariantKind kind);
    // Any value into a kind. Empty converts to zero, false, the zero date or empty text; Null
    // converts only to Null; Boolean true is -1 as a number.
    static Converted<QVariant> convert(const QVariant& value, VariantKind kind);

    // "True" or "False" in any case, or a number (zero is false).
    static Converted<bool> toBoolean(const QString& text);
    static Converted<quint8> toByte(const QString& text);
    static Converted<qint16> toInteger(const QString& text);
    static Converted<qint32> toLong(const QString& text);
    static Converted<float> toSingle(const QString& text);
    static Converted<double> toDouble(const QString& text);
    static Converted<Currency> toCurrency(const QString& text);
    static Converted<Decimal> toDecimal(const QString& text);
    static Converted<AutomationDate> toDate(const QString& text);

    // The number at the start of a text, read with "." as the decimal point whatever the regional
    // settings; a text that does not begin with a number reads 0.
    static double leadingNumber(const QString& text);
};

} // namespace qv
