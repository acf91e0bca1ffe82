#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <optional>

namespace qv {

// The name of a period store file: the period's first moment, its last moment and the moment the
// name was made, each written "yyyymmddhhMMss", joined by "-" and followed by ".pst" (48
// characters). The first two parts name the span; the third only keeps files of one span apart.
class PeriodFileName
{
public:
    static inline const QString stamp = QStringLiteral("yyyymmddhhMMss");

    struct Span
    {
        AutomationDate first;
        AutomationDate last;
    };

    // Empty when either end is the zero date.
    static QString make(AutomationDate first, AutomationDate last, AutomationDate madeAt);
    // The span a store file name carries, whatever its third part and the case of its ".pst";
    // none for any other name (fewer than three parts, a span part that is not a 14-digit
    // moment, another extension).
    static std::optional<Span> parse(const QString& name);
    // The span part ("<first>-<last>") of a period file name, for comparing two names' spans
    // exactly; empty when the name is not one.
    static QString spanKey(const QString& name);
    // Whether the name ends in ".pst", in any case.
    static bool isStoreFile(const QString& name);
};

} // namespace qv
