#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QtGlobal>

// The automation value kinds that have no plain Qt type of their own. Empty is an invalid
// QVariant, Null a QVariant holding std::nullptr_t; Boolean, Byte (quint8), Integer (qint16),
// Long (qint32), Single (float), Double (double) and String (QString) are the Qt types.
namespace qv {

// The automation date: days since 30 December 1899 at midnight, the fraction the time of day.
// 0 is the zero date.
struct AutomationDate
{
    double days = 0.0;

    friend bool operator==(const AutomationDate&, const AutomationDate&) = default;
    friend auto operator<=>(const AutomationDate&, const AutomationDate&) = default;
};

// A fixed-point amount with four decimal places, held as the value times 10 000.
struct Currency
{
    qint64 scaled = 0;

    friend bool operator==(const Currency&, const Currency&) = default;
    friend auto operator<=>(const Currency&, const Currency&) = default;
};

// A 96-bit unsigned mantissa with a sign and a power-of-ten scale from 0 to 28.
struct Decimal
{
    quint64 low = 0;
    quint32 high = 0;
    quint8 scale = 0;
    bool negative = false;

    friend bool operator==(const Decimal&, const Decimal&) = default;
};

QDataStream& operator<<(QDataStream& out, const AutomationDate& value);
QDataStream& operator>>(QDataStream& in, AutomationDate& value);
QDataStream& operator<<(QDataStream& out, const Currency& value);
QDataStream& operator>>(QDataStream& in, Currency& value);
QDataStream& operator<<(QDataStream& out, const Decimal& value);
QDataStream& operator>>(QDataStream& in, Decimal& value);

// Registers the kinds by name, so that a value read from another process finds its type.
void registerAutomationTypes();

} // namespace qv

Q_DECLARE_METATYPE(qv::AutomationDate)
Q_DECLARE_METATYPE(qv::Currency)
Q_DECLARE_METATYPE(qv::Decimal)
