#pragma once

#include <QString>

namespace qv {

// Why a conversion failed. The numbers are the run-time error numbers that callers log with the
// description, following the system's convention of logging a failure's description and number.
enum class ConversionFailure { None, TypeMismatch, Overflow };

// The outcome of a conversion: the value, or the reason it could not be made. A failed conversion
// never hands out a usable value by accident: check ok() before reading value.
template <typename T> struct Converted
{
    T value {};
    ConversionFailure failure = ConversionFailure::None;

    bool ok() const { return failure == ConversionFailure::None; }
    explicit operator bool() const { return ok(); }
    int errorNumber() const
    {
        return failure == ConversionFailure::TypeMismatch ? 13 : failure == ConversionFailure::Overflow ? 6 : 0;
    }
    QString errorText() const
    {
        switch (failure) {
        case ConversionFailure::TypeMismatch:
            return QStringLiteral("Type mismatch");
        case ConversionFailure::Overflow:
            return QStringLiteral("Overflow");
        case ConversionFailure::None:
            break;
        }
        return {};
    }

    static Converted success(T v) { return Converted { std::move(v), ConversionFailure::None }; }
    static Converted fail(ConversionFailure why) { return Converted { T {}, why }; }
};

} // namespace qv
