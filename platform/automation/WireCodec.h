#pragma once

#include <QMetaType>
#include <QVariant>

class QDBusArgument;

namespace qv {

class AutomationBus;
class Record;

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
    // taken as the nearest kind. Reading costs time in proportion to the values' size; values far
    // larger than any member takes are refused as soon as the limit below is passed, with
    // AutomationError::OutOfMemory.
    QVariant fromWire(const QVariant& argument) const;
    QVariantList fromWire(const QVariantList& arguments) const;
    // The values of an answer: as fromWire, but without maxValues, since a client may ask for a
    // large collection (a whole configuration tree, say) from a server it chose to call.
    QVariantList answerFromWire(const QVariantList& values) const;

    // The most fields of one record (every record of the system has a handful).
    static constexpr qsizetype maxRecordFields = 1024;
    // The most values in all the arguments of one call, counting every element, field and member
    // however deeply nested.
    static constexpr qsizetype maxValues = qsizetype(1) << 18;
    // The most characters of one text.
    static constexpr qsizetype maxTextLength = qsizetype(1) << 24;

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
    Record readMap(const QDBusArgument& argument, int depth, const QString& typeName = QString()) const;
    QVariant fromWire(const QVariant& argument, int depth) const;
    QVariantList fromWire(const QVariantList& arguments, qsizetype valueBudget) const;
    // Counts values against what is left of the budget; refuses the read once it is spent.
    void spend(qsizetype values) const;

    AutomationBus& m_bus;
    QString m_peer;
    // What is left of the value budget for the read under way.
    mutable qsizetype m_valuesLeft = maxValues;
};

} // namespace qv
