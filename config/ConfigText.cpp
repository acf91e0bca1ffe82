/*
 * Turns variant values into the text stored in configuration files and back again. Writing first
 * asks whether the value has a text at all, then picks a form by kind, and the regional decimal
 * separator is swapped for a point. Reading goes by the kind the caller asks for: the fixed form
 * is tried first, and text that doesn't match it goes to the runtime's regional parsers. The
 * functions keep no state between calls beyond constant tables, but the regional settings in force
 * at the call shape the number conversions.
 */
#include "config/ConfigText.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DateText.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/RegionalSettings.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <QRegularExpression>
#include <optional>

namespace qv {

namespace {

    const QString fixedPoint = QStringLiteral(".");
    constexpr int maxDecimalScale = 28;

    // A whole number as the files write it (digits, a minus sign before one that is not zero, no
    // leading zero), at most nine digits; nullopt for any other text.
    std::optional<qint32> plainWholeNumber(QStringView text)
    {
        // The sign is split off first, so a lone "-" leaves no digits and is refused, as are "-0"
        // and "007".
        const bool negative = text.startsWith(u'-');
        const QStringView digits = negative ? text.mid(1) : text;
        if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == u'0')
            || (negative && digits == u"0"))
            return std::nullopt;
        // Nine digits reach at most 999999999, which fits a qint32, so neither this sum nor the
        // negation can overflow. Raising the digit limit would break that.
        qint32 value = 0;
        for (const QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        return negative ? -value : value;
    }

    template <typename T> std::optional<QVariant> inRange(qint32 value)
    {
        // The check comes before the narrowing cast, which would otherwise wrap: 300 is refused
        // for a quint8 instead of becoming 44.
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
            return std::nullopt;
        // The cast makes the variant hold the narrow type itself, not a plain int.
        return QVariant::fromValue(T(value));
    }

    // A plain whole number of a whole kind, the usual value of a file, read at once; nullopt for
    // any other text or a number out of the kind's range, which take the long way.
    std::optional<QVariant> plainWholeValue(const QString& text, VariantKind kind)
    {
        const std::optional<qint32> whole = plainWholeNumber(text);
        if (!whole)
            return std::nullopt;
        switch (kind) {
        case VariantKind::Byte:
            return inRange<quint8>(*whole);
        case VariantKind::Integer:
            return inRange<qint16>(*whole);
        case VariantKind::Long:
            return inRange<qint32>(*whole);
        default:
            return std::nullopt;
        }
    }

    // A fixed-form number handed to the regional reader in the regional form, so that every kind
    // is read by the runtime's own rules (rounding, ranges) without passing through a double.
    Converted<QVariant> readNumber(const QString& text, VariantKind kind)
    {
        if (const auto value = plainWholeValue(text, kind))
            return Converted<QVariant>::success(*value);
        // With a comma as the regional separator, "1.5" is parsed here with a point and handed on
        // as "1,5". Once this parse succeeds its result stands, even a failed conversion; the
        // original text is not tried again.
        if (const auto fixed = NumberText::parse(text, fixedPoint, QString()))
            return VariantConversion::fromText(fixed->toText(RegionalSettings::decimalSeparator(), 400), kind);
        // Text that is not in the fixed form, such as "1,5" from a comma locale, is read as it
        // stands by the regional rules.
        return VariantConversion::fromText(text, kind);
    }

    Converted<QString> numberText(const QVariant& value)
    {
        Converted<QString> text = VariantConversion::toText(value);
        const QString point = RegionalSettings::decimalSeparator();
        // A failed conversion is passed on untouched.
        if (text && point != fixedPoint)
            text.value.replace(point, fixedPoint);
        return text;
    }

} // namespace

VariantKind ConfigText::kindOfType(const QString& contentType)
{
    // The lookup is case-sensitive, so "boolean" gives Other. "Empty" has no entry, although
    // typeOfKind returns that name, so the two functions are not exact inverses.
    static const QHash<QString, VariantKind> kinds {
        { QStringLiteral("Boolean"), VariantKind::Boolean },
        { QStringLiteral("Currency"), VariantKind::Currency },
        { QStringLiteral("Date"), VariantKind::Date },
        { QStringLiteral("Decimal"), VariantKind::Decimal },
        { QStringLiteral("Double"), VariantKind::Double },
        { QStringLiteral("Integer"), VariantKind::Integer },
        { QStringLiteral("Long"), VariantKind::Long },
        { QStringLiteral("String"), VariantKind::String },
        { QStringLiteral("Byte"), VariantKind::Byte },
        { QStringLiteral("Single"), VariantKind::Single },
    };
    return kinds.value(contentType, VariantKind::Other);
}

QString ConfigText::typeOfKind(VariantKind kind)
{
    switch (kind) {
    case VariantKind::Empty:
        return QStringLiteral("Empty");
    case VariantKind::Boolean:
        return QStringLiteral("Boolean");
    case VariantKind::Byte:
        return QStringLiteral("Byte");
    case VariantKind::Integer:
        return QStringLiteral("Integer");
    case VariantKind::Long:
        return QStringLiteral("Long");
    case VariantKind::Single:
        return QStringLiteral("Single");
    case VariantKind::Double:
        return QStringLiteral("Double");
    case VariantKind::Currency:
        return QStringLiteral("Currency");
    case VariantKind::Decimal:
        return QStringLiteral("Decimal");
    case VariantKind::Date:
        return QStringLiteral("Date");
    case VariantKind::String:
        return QStringLiteral("String");
    default:
        return {};
    }
}

// Boolean and Date are left out because write gives them texts of their own; a kind missing here
// would be written as empty text.
bool ConfigText::isNumberKind(VariantKind kind)
{
    switch (kind) {
    case VariantKind::Byte:
    case VariantKind::Integer:
    case VariantKind::Long:
    case VariantKind::Single:
    case VariantKind::Double:
    case VariantKind::Currency:
    case VariantKind::Decimal:
        return true;
    default:
        return false;
    }
}

ConversionFailure ConfigText::unwritable(const QVariant& value)
{
    bool writable = true;
    switch (VariantConversion::kindOf(value)) {
    case VariantKind::Single:
        writable = std::isfinite(value.value<float>());
        break;
    case VariantKind::Double:
        writable = std::isfinite(value.value<double>());
        break;
    case VariantKind::Date:
        // Asks formatDate itself, so this check and the text that write produces cannot disagree.
        writable = !formatDate(value.value<AutomationDate>()).isEmpty();
        break;
    case VariantKind::Decimal:
        // A scale of 28 passes and 29 gives Overflow.
        writable = value.value<Decimal>().scale <= maxDecimalScale;
        break;
    default:
        break;
    }
    return writable ? ConversionFailure::None : ConversionFailure::Overflow;
}

Converted<QString> ConfigText::write(const QVariant& value)
{
    using Result = Converted<QString>;
    // Must come before the switch: without it, a date that cannot be formatted would be written as
    // empty text and reported as success.
    if (const ConversionFailure failure = unwritable(value); failure != ConversionFailure::None)
        return Result::fail(failure);
    switch (VariantConversion::kindOf(value)) {
    case VariantKind::Boolean:
        return Result::success(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    case VariantKind::Date:
        return Result::success(formatDate(value.value<AutomationDate>()));
    case VariantKind::String:
        return Result::success(value.toString());
    default:
        // A kind that is neither handled above nor a number, such as Empty, succeeds with empty
        // text.
        return isNumberKind(VariantConversion::kindOf(value)) ? numberText(value) : Result::success({});
    }
}

Converted<QVariant> ConfigText::read(const QString& text, VariantKind kind)
{
    switch (kind) {
    case VariantKind::String:
        // Text is returned exactly as given, surrounding spaces included.
        return Converted<QVariant>::success(text);
    case VariantKind::Boolean: {
        const QString trimmed = text.trimmed();
        if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return Converted<QVariant>::success(true);
        if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return Converted<QVariant>::success(false);
        // Boolean is not among the kinds plainWholeValue handles, so even "0" or "1" takes the
        // longer path through NumberText.
        return readNumber(text, VariantKind::Boolean);
    }
    case VariantKind::Date: {
        const Converted<AutomationDate> date = parseDate(text);
        if (!date)
            return Converted<QVariant>::fail(date.failure);
        return Converted<QVariant>::success(QVariant::fromValue(date.value));
    }
    default:
        return readNumber(text, kind);
    }
}

QString ConfigText::formatDate(AutomationDate date)
{
    const QDateTime dateTime = AutomationDateTime::toDateTime(date);
    if (!dateTime.isValid())
        return {};
    // The C locale keeps month names English whatever the user's language. The pattern stops at
    // whole seconds, so fractions are not kept in the file.
    return QLocale::c().toString(dateTime, QStringLiteral("dd MMM yyyy HH:mm:ss"));
}

Converted<AutomationDate> ConfigText::parseDate(const QString& text)
{
    // Day and hour may have one digit, but minutes and seconds need two, and the time is required;
    // a date alone goes to DateText.
    static const QRegularExpression fixed(
        QStringLiteral("^\\s*(\\d{1,2}) ([A-Za-z]{3}) (\\d{1,4}) (\\d{1,2}):(\\d{2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch match = fixed.match(text);
    if (match.hasMatch()) {
        int month = 0;
        for (int m = 1; m <= 12 && month == 0; ++m) {
            // Names are compared in any letter case, so "12 dec 2026 18:45:00" gives month 12. An
            // unknown name leaves month at 0.
            if (QLocale::c().monthName(m, QLocale::ShortFormat).compare(match.captured(2), Qt::CaseInsensitive) == 0)
                month = m;
        }
        if (month != 0) {
            const auto date = AutomationDateTime::make(match.captured(3).toInt(), month, match.captured(1).toInt(),
                match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
            if (date)
                return Converted<AutomationDate>::success(*date);
        }
    }
    // Also reached when the pattern matched but the month name is unknown or make returned no
    // date, so DateText decides the result or the failure.
    return DateText::parse(text);
}

} // namespace qv
