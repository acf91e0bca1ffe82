#pragma once

#include "platform/runtime/Converted.h"
#include "platform/runtime/VariantConversion.h"

#include <QString>
#include <QVariant>

namespace qv {

// Value texts of the configuration files. Files are written in one fixed form whatever the user's
// regional settings: dates "dd MMM yyyy hh:mm:ss" with English month abbreviations and a 24-hour
// clock, numbers with "." as the decimal separator and no digit grouping. They are read in that
// form first and else in the user's regional form, so a file written before a change of locale
// still loads.
class ConfigText
{
public:
    // The value kind a content type stores, or Other for "Empty", "Collection" and unknown names.
    static VariantKind kindOfType(const QString& contentType);
    // The content type a value kind selects; empty text for kinds no entry holds.
    static QString typeOfKind(VariantKind kind);
    // Byte, Integer, Long, Single, Double, Currency and Decimal.
    static bool isNumberKind(VariantKind kind);

    // Overflow for a value that has no text in a file: a Single or Double that is not finite, a
    // date outside the years 100 to 9999, a Decimal scaled past 28 places. None for any other.
    static ConversionFailure unwritable(const QVariant& value);
    // Fails (Overflow) for a value that has no text (see unwritable).
    static Converted<QString> write(const QVariant& value);
    // Booleans read "True"/"False" in any letter case or a number (zero is false).
    static Converted<QVariant> read(const QString& text, VariantKind kind);

    static QString formatDate(AutomationDate date);
    static Converted<AutomationDate> parseDate(const QString& text);
};

} // namespace qv
