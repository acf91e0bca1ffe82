/*
 * Builds the text of a JSON array from a list of variants.
 */
#include "platform/outlook/JsonList.h"

namespace qv::outlook {

QString jsonListOf(const QVariantList& values)
{
    QString list = QStringLiteral("[");
    for (const QVariant& value : values) {
        // Each value adds at least one character after the bracket, so a longer text means that a
        // value came before.
        if (list.size() > 1)
            list += QLatin1Char(',');
        // The integers 7 and 8 become [7,8]; a Double takes the text path and is quoted.
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            list += QString::number(value.toLongLong());
            continue;
        }
        list += QLatin1Char('"');
        for (const QChar c : value.toString()) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                list += QLatin1Char('\\');
            if (c.unicode() < 0x20)
                list += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                list += c;
        }
        list += QLatin1Char('"');
    }
    return list + QLatin1Char(']');
}

} // namespace qv::outlook
