#pragma once

#include <QMetaType>
#include <QVariant>

class QDBusArgument;

namespace qv {

class AutomationBus;

// Turns automation values into D-Bus message arguments and back, each kind in one form that keeps
// it exactly through a round trip (README.md lists them): String s, Boolean b, Byte y, Integer n,
// Long i, Double d, a 64-bit whole number x, arrays av, records (sa{sv}) with their field names
// in order, object references (so) as owner bus name and object path, and the kinds D-Bus lacks
// (Empty, Null, Single, Currency, Decimal, Date) as a tagged (sv). Writing a reference counts one
// for the receiving process; reading one gives this process's own object back or a proxy.
class WireCodec
{
public:
    WireCodec(AutomationBus& bus, QString peer);

    // A value in its wire form, ready to be appended to a message.
    QVariant toWire(const QVariant& value) const;
    // The same, inside a D-Bus variant: the form where a member takes or gives any kind.
    QVariant toWireVariant(const QVariant& value) const;
    // An argument of a received message as an automation value. Native D-Bus values that have no
    // form of their own (unsigned numbers, plain object paths, dictionaries, other structs) are
    // taken as the nearest kind.
    QVariant fromWire(const QVariant& argument) const;
    QVariantList fromWire(const QVariantList& arguments) const;

    // The D-Bus signature of the form a value of a C++ type travels in; "v" for QVariant and for
    // types that have no fixed form.
    static QString signatureOf(QMetaType type);

    // The path of an exported object and back (0 for a path that is none).
    static QString objectPath(quint64 id);
    static quint64 idOfPath(QStringView path);
    static constexpr const char* objectPathPrefix = "/org/qv/Automation/";

private:
    QVariant read(const QDBusArgument& argument, int depth) const;
    QVariant readStructure(const QDBusArgument& argument, int depth) const;
    QVariant readMap(const QDBusArgument& argument, int depth) const;
    QVariant fromWire(const QVariant& argument, int depth) const;

    AutomationBus& m_bus;
    QString m_peer;
};

} // namespace qv
