/*
 * Moves values between text and the automation kinds held in a QVariant, reporting failures as a
 * ConversionFailure. kindOf classifies the source, convert settles the cases that need no
 * arithmetic, and the rest pass through an exact decimal: numberOf turns the value into a
 * NumberText and fromNumber turns that into the target kind with its range check. Text takes the
 * same last step once fromText has parsed it by the regional separators, except for dates and the
 * words True and False. The functions from toBoolean to toDecimal unwrap what fromText returns.
 */
#include "platform/runtime/VariantConversion.h"

#include "platform/runtime/Record.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/DateText.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/RegionalSettings.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace qv {

namespace {

    // Exclusive bound: a Decimal keeps its mantissa in 64 low and 32 high bits, so the largest one
    // is 2^96 - 1.
    constexpr unsigned __int128 maxDecimalMantissa = (unsigned __int128)1 << 96;

    // The separators are read anew on each call, so a newly pinned locale applies to the next text
    // parsed.
    std::optional<NumberText> parseRegional(const QString& text)
    {
        return NumberText::parse(text, RegionalSettings::decimalSeparator(), RegionalSettings::groupSeparator());
    }

    // The range is tested on the 128-bit result, before the cast to T could lose its upper bits.
    // Rounding comes first, so 255.4 fits a quint8 as 255, while 255.5 goes to the even 256 and
    // overflows.
    template <typename T> Converted<QVariant> wholeNumber(const NumberText& number)
    {
        const auto rounded = number.roundedInteger();
        if (!rounded || *rounded < std::numeric_limits<T>::min() || *rounded > std::numeric_limits<T>::max())
            return Converted<QVariant>::fail(ConversionFailure::Overflow);
        return Converted<QVariant>::success(QVariant::fromValue(T(*rounded)));
    }

    // A Currency counts ten-thousandths, hence the shift by 4: 1.23455 becomes 12345.5, rounds to
    // the even 12346 and stands for 1.2346.
    Converted<QVariant> toCurrencyValue(const NumberText& number)
    {
        const auto scaled = number.roundedInteger(4);
        if (!scaled || *scaled < std::numeric_limits<qint64>::min() || *scaled > std::numeric_limits<qint64>::max())
            return Converted<QVariant>::fail(ConversionFailure::Overflow);
        return Converted<QVariant>::success(QVariant::fromValue(Currency { qint64(*scaled) }));
    }

    // Starts with as many decimals as the number has, at most 28, and gives up one at a time until
    // the mantissa fits 96 bits. 7.9228162514264337593543950336 makes exactly 2^96 at scale 28,
    // one too many, so it is stored at scale 27 as 7.922816251426433759354395034.
    Converted<QVariant> toDecimalValue(const NumberText& number)
    {
        int scale = std::clamp(-number.exponent, 0, 28);
        while (true) {
            // Each try rounds the original number again, not the previous result, so no digit is
            // rounded twice.
            const auto mantissa = number.roundedInteger(scale);
            if (mantissa) {
                const unsigned __int128 magnitude
                    = *mantissa < 0 ? (unsigned __int128)(-*mantissa) : (unsigned __int128)*mantissa;
                if (magnitude < maxDecimalMantissa) {
                    Decimal d;
                    d.low = quint64(magnitude);
                    d.high = quint32(magnitude >> 64);
                    d.scale = quint8(scale);
                    // The sign is held apart from the magnitude. A small negative number that
                    // rounds to zero loses it, so no negative zero is made.
                    d.negative = number.negative && magnitude != 0;
                    return Converted<QVariant>::success(QVariant::fromValue(d));
                }
            }
            if (scale == 0)
                return Converted<QVariant>::fail(ConversionFailure::Overflow);
            --scale;
        }
    }

    // Days that AutomationDateTime does not accept count as Overflow, like a number too large for
    // its kind.
    Converted<QVariant> toDateValue(double days)
    {
        const AutomationDate date { days };
        if (!AutomationDateTime::isValid(date))
            return Converted<QVariant>::fail(ConversionFailure::Overflow);
        return Converted<QVariant>::success(QVariant::fromValue(date));
    }

    // A number into a numeric kind, Boolean or Date.
    Converted<QVariant> fromNumber(const NumberText& number, VariantKind kind)
    {
        switch (kind) {
        case VariantKind::Boolean:
            // Nothing is rounded here: 0.4 is true although it would become 0 as a Long.
            return Converted<QVariant>::success(QVariant(!number.isZero()));
        case VariantKind::Byte:
            return wholeNumber<quint8>(number);
        case VariantKind::Integer:
            return wholeNumber<qint16>(number);
        case VariantKind::Long:
            return wholeNumber<qint32>(number);
        case VariantKind::Single: {
            const double value = number.toDouble();
            // Checked while still a double, because casting a value beyond the float range is
            // undefined behaviour.
            if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
                return Converted<QVariant>::fail(ConversionFailure::Overflow);
            return Converted<QVariant>::success(QVariant(float(value)));
        }
        case VariantKind::Double: {
            const double value = number.toDouble();
            if (!std::isfinite(value))
                return Converted<QVariant>::fail(ConversionFailure::Overflow);
            return Converted<QVariant>::success(QVariant(value));
        }
        case VariantKind::Currency:
            return toCurrencyValue(number);
        case VariantKind::Decimal:
            return toDecimalValue(number);
        case VariantKind::Date:
            return toDateValue(number.toDouble());
        default:
            break;
        }
        // Kinds without a numeric form, such as String or Array, end here.
        return Converted<QVariant>::fail(ConversionFailure::TypeMismatch);
    }

    // The exact number a numeric, Boolean or Date value stands for.
    std::optional<NumberText> numberOf(const QVariant& value)
    {
        switch (VariantConversion::kindOf(value)) {
        case VariantKind::Empty:
            // A default NumberText has no digits and so stands for zero.
            return NumberText {};
        case VariantKind::Boolean:
            return NumberText::fromInteger(value.toBool() ? -1 : 0);
        case VariantKind::Byte:
        case VariantKind::Integer:
        case VariantKind::Long:
            return NumberText::fromInteger(value.toLongLong());
        case VariantKind::Single: {
            // fromSingle takes the shortest digits of the float, so 0.1f counts as 0.1. Widening
            // it to double first would bring in 0.100000001490116.
            const float f = value.value<float>();
            return std::isfinite(f) ? std::optional(NumberText::fromSingle(f)) : std::nullopt;
        }
        case VariantKind::Double: {
            const double d = value.toDouble();
            return std::isfinite(d) ? std::optional(NumberText::fromDouble(d)) : std::nullopt;
        }
        case VariantKind::Date: {
            const double d = value.value<AutomationDate>().days;
            return std::isfinite(d) ? std::optional(NumberText::fromDouble(d)) : std::nullopt;
        }
        case VariantKind::Currency: {
            const qint64 scaled = value.value<Currency>().scaled;
            // Widened before the negation, since the lowest qint64 has no positive counterpart in
            // 64 bits.
            const unsigned __int128 magnitude
                = scaled < 0 ? (unsigned __int128)(-(__int128)scaled) : (unsigned __int128)scaled;
            return NumberText::fromScaled(magnitude, 4, scaled < 0);
        }
        case VariantKind::Decimal: {
            const Decimal d = value.value<Decimal>();
            const unsigned __int128 mantissa = ((unsigned __int128)d.high << 64) | d.low;
            return NumberText::fromScaled(mantissa, d.scale, d.negative);
        }
        default:
            break;
        }
        return std::nullopt;
    }

    // Writes the digits as stored, so trailing zeros of the fraction stay: mantissa 150 at scale 2
    // gives 1.50, where NumberText::toText would drop the last zero.
    QString decimalText(const Decimal& d)
    {
        unsigned __int128 mantissa = ((unsigned __int128)d.high << 64) | d.low;
        QString digits;
        // Runs at least once, so a zero mantissa still yields the digit 0.
        do {
            digits.prepend(QLatin1Char(char('0' + int(mantissa % 10))));
            mantissa /= 10;
        } while (mantissa != 0);
        if (d.scale > 0) {
            // Pads so that one digit stands before the separator: mantissa 5 at scale 3 becomes
            // 0005 and then 0.005.
            if (digits.size() <= d.scale)
                digits.prepend(QString(d.scale - digits.size() + 1, QLatin1Char('0')));
            digits.insert(digits.size() - d.scale, RegionalSettings::decimalSeparator());
        }
        const bool zero = d.low == 0 && d.high == 0;
        return (d.negative && !zero ? QStringLiteral("-") : QString()) + digits;
    }

    // T must be the C++ type that holds the kind requested from fromText, so that value<T>() only
    // takes out what was stored. With another pairing QVariant would try a conversion of its own
    // or give a default value.
    template <typename T> Converted<T> typed(const Converted<QVariant>& result)
    {
        if (!result)
            return Converted<T>::fail(result.failure);
        return Converted<T>::success(result.value.template value<T>());
    }

} // namespace

VariantKind VariantConversion::kindOf(const QVariant& value)
{
    // An invalid QVariant is Empty, but a valid one holding an empty QString is still a String.
    if (!value.isValid())
        return VariantKind::Empty;
    // Types match exactly, without widening: a quint32 or qint64 is Other, which convert refuses.
    const int id = value.metaType().id();
    switch (id) {
    case QMetaType::Nullptr:
        return VariantKind::Null;
    case QMetaType::Bool:
        return VariantKind::Boolean;
    case QMetaType::UChar:
        return VariantKind::Byte;
    case QMetaType::Short:
        return VariantKind::Integer;
    case QMetaType::Int:
        return VariantKind::Long;
    case QMetaType::Float:
        return VariantKind::Single;
    case QMetaType::Double:
        return VariantKind::Double;
    case QMetaType::QString:
        return VariantKind::String;
    case QMetaType::QVariantList:
        return VariantKind::Array;
    default:
        break;
    }
    // These ids are assigned when the types are registered at run time, so they cannot be case
    // labels.
    if (id == qMetaTypeId<Record>())
        return VariantKind::Record;
    if (id == qMetaTypeId<Currency>())
        return VariantKind::Currency;
    if (id == qMetaTypeId<Decimal>())
        return VariantKind::Decimal;
    if (id == qMetaTypeId<AutomationDate>())
        return VariantKind::Date;
    return VariantKind::Other;
}

QVariant VariantConversion::makeNull()
{
    return QVariant::fromValue(nullptr);
}

Converted<QString> VariantConversion::toText(const QVariant& value)
{
    using Result = Converted<QString>;
    const QString point = RegionalSettings::decimalSeparator();
    switch (kindOf(value)) {
    case VariantKind::Empty:
        return Result::success({});
    case VariantKind::Boolean:
        return Result::success(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    case VariantKind::Byte:
    case VariantKind::Integer:
    case VariantKind::Long:
        return Result::success(QString::number(value.toLongLong()));
    case VariantKind::Single: {
        const float f = value.value<float>();
        if (!std::isfinite(f))
            return Result::fail(ConversionFailure::Overflow);
        // With a limit of 7, 1234567 is written plainly and 10000000 turns scientific.
        return Result::success(NumberText::fromSingle(f).toText(point, 7));
    }
    case VariantKind::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return Result::fail(ConversionFailure::Overflow);
        return Result::success(NumberText::fromDouble(d).toText(point, 15));
    }
    case VariantKind::Currency:
        // numberOf has a result for every Currency, so none is tested for. The limit of 30 keeps
        // the plain form, as a Currency has at most 15 whole digits and its smallest step, 0.0001,
        // does not lie below exponent -4.
        return Result::success(numberOf(value)->toText(point, 30));
    case VariantKind::Decimal:
        return Result::success(decimalText(value.value<Decimal>()));
    case VariantKind::Date: {
        const AutomationDate date = value.value<AutomationDate>();
        if (!AutomationDateTime::isValid(date))
            return Result::fail(ConversionFailure::Overflow);
        return Result::success(DatePattern::generalDate(date));
    }
    case VariantKind::String:
        return Result::success(value.toString());
    case VariantKind::Null:
    case VariantKind::Array:
    case VariantKind::Object:
    case VariantKind::Record:
    case VariantKind::Other:
        break;
    }
    return Result::fail(ConversionFailure::TypeMismatch);
}

Converted<QVariant> VariantConversion::fromText(const QString& text, VariantKind kind)
{
    using Result = Converted<QVariant>;
    switch (kind) {
    case VariantKind::Empty:
        return Result::success(QVariant());
    case VariantKind::String:
        return Result::success(QVariant(text));
    case VariantKind::Null:
    case VariantKind::Other:
        return Result::fail(ConversionFailure::TypeMismatch);
    case VariantKind::Boolean: {
        const QString trimmed = text.trimmed();
        if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return Result::success(QVariant(true));
        if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return Result::success(QVariant(false));
        // Text that is neither word may still be a number: 0 gives false and 2 gives true.
        break;
    }
    case VariantKind::Date: {
        // Dates have their own parser and do not fall through to the number one; its failure is
        // passed on unchanged.
        const auto date = DateText::parse(text);
        if (!date)
            return Result::fail(date.failure);
        return Result::success(QVariant::fromValue(date.value));
    }
    // Array, Object and Record also come this way and end as a type mismatch, either because the
    // text is no number or in fromNumber.
    default:
        break;
    }
    const auto number = parseRegional(text);
    if (!number)
        return Result::fail(ConversionFailure::TypeMismatch);
    return fromNumber(*number, kind);
}

Converted<QVariant> VariantConversion::convert(const QVariant& value, VariantKind kind)
{
    using Result = Converted<QVariant>;
    const VariantKind from = kindOf(value);
    // Tested before the equal-kind shortcut, so Other fails even into Other.
    if (from == VariantKind::Other || kind == VariantKind::Other)
        return Result::fail(ConversionFailure::TypeMismatch);
    // The value goes back as it is, with no range or validity check. Null into Null succeeds here,
    // ahead of the Null refusal below.
    if (from == kind)
        return Result::success(value);
    if (kind == VariantKind::Empty)
        return Result::success(QVariant());
    if (from == VariantKind::Null || kind == VariantKind::Null)
        return Result::fail(ConversionFailure::TypeMismatch);
    if (kind == VariantKind::String) {
        const auto text = toText(value);
        return text ? Result::success(QVariant(text.value)) : Result::fail(text.failure);
    }
    // Strings must branch off here, since numberOf does not read text.
    if (from == VariantKind::String)
        return fromText(value.toString(), kind);
    // Going through one exact decimal saves a routine for each pair of kinds and keeps Currency to
    // Decimal free of floating point. A Double 2.5 into Long becomes the decimal 2.5 and then
    // rounds to 2.
    const auto number = numberOf(value);
    if (!number)
        return Result::fail(ConversionFailure::Overflow);
    return fromNumber(*number, kind);
}

// The two words are English under any locale, while a number is read with the regional separators.
Converted<bool> VariantConversion::toBoolean(const QString& text)
{
    return typed<bool>(fromText(text, VariantKind::Boolean));
}

// Rounding precedes the range test, so -0.5 gives 0 while -1 overflows.
Converted<quint8> VariantConversion::toByte(const QString& text)
{
    return typed<quint8>(fromText(text, VariantKind::Byte));
}

Converted<qint16> VariantConversion::toInteger(const QString& text)
{
    return typed<qint16>(fromText(text, VariantKind::Integer));
}

Converted<qint32> VariantConversion::toLong(const QString& text)
{
    return typed<qint32>(fromText(text, VariantKind::Long));
}

Converted<float> VariantConversion::toSingle(const QString& text)
{
    return typed<float>(fromText(text, VariantKind::Single));
}

Converted<double> VariantConversion::toDouble(const QString& text)
{
    return typed<double>(fromText(text, VariantKind::Double));
}

Converted<Currency> VariantConversion::toCurrency(const QString& text)
{
    return typed<Currency>(fromText(text, VariantKind::Currency));
}

Converted<Decimal> VariantConversion::toDecimal(const QString& text)
{
    return typed<Decimal>(fromText(text, VariantKind::Decimal));
}

Converted<AutomationDate> VariantConversion::toDate(const QString& text)
{
    // DateText::parse already returns a typed result, so no QVariant is needed in between.
    return DateText::parse(text);
}

double VariantConversion::leadingNumber(const QString& text)
{
    // Bypasses parseRegional, so "1.5" reads as 1.5 under a locale with a decimal comma too.
    return NumberText::leadingNumber(text);
}

} // namespace qv
