/*
 * Converts values for one peer in both directions: toWire picks a form by the value's kind and
 * recurses through arrays and records, while reading dispatches on the D-Bus type. The public
 * reading methods first set the value budget in m_valuesLeft; fromWire, read, readStructure and
 * readMap then call one another, passing a growing depth and spending from that shared budget.
 * Object references go through the bus, which exports and imports them. A value that fits no form
 * or passes a limit ends the conversion with an AutomationError.
 */
#include "platform/automation/WireCodec.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/automation/VariantKind.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/AutomationTypes.h"
#include "platform/runtime/Record.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <limits>

namespace qv {

namespace {

// Levels of nesting (arrays, records, structs, variants within variants) a value may have: far
// more than any member takes, far fewer than a caller could pile up to make the callee work.
constexpr int maxDepth = 32;

// The tags of the kinds that D-Bus has no type for.
const QString emptyTag = QStringLiteral("Empty");
const QString nullTag = QStringLiteral("Null");
const QString singleTag = QStringLiteral("Single");
const QString currencyTag = QStringLiteral("Currency");
const QString decimalTag = QStringLiteral("Decimal");
const QString dateTag = QStringLiteral("Date");

// Being noreturn lets toWire, fromWire and read end in this call with no return value after it.
[[noreturn]] void throwMismatch(const QString& what)
{
    throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch: %1").arg(what));
}

[[noreturn]] void throwTooLarge(const QString& what)
{
    throw AutomationError(AutomationError::OutOfMemory, QStringLiteral("Out of memory: %1").arg(what));
}

// Returns its argument so that the check can stand inside an expression. The length counts UTF-16
// units: 16777216 of them pass, one more is refused.
const QString& checkedText(const QString& text)
{
    if (text.size() > WireCodec::maxTextLength)
        throwTooLarge(QStringLiteral("a text of more than %1 characters").arg(WireCodec::maxTextLength));
    return text;
}

void checkFieldCount(qsizetype fields)
{
    if (fields > WireCodec::maxRecordFields)
        throwTooLarge(QStringLiteral("a record of more than %1 fields").arg(WireCodec::maxRecordFields));
}

// Builds the (sv) pair that readStructure takes apart again. The tag is matched there by its exact
// text, so both processes must agree on it: a pair with an unknown tag is read as an array of two
// members, not as the kind it stood for.
QVariant tagged(const QString& tag, const QVariant& inner)
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << tag << QDBusVariant(inner);
    argument.endStructure();
    return QVariant::fromValue(argument);
}

using Mantissa = unsigned __int128;
// A mantissa has 96 bits, 32 in high and 64 in low, so this is the first value that no longer
// fits.
constexpr Mantissa mantissaLimit = Mantissa(1) << 96;

// A decimal as text with exactly its scale of digits after the point: 1.50 has scale 2.
QString decimalText(const Decimal& value)
{
    Mantissa mantissa = (Mantissa(value.high) << 64) | value.low;
    QString digits;
    // The body runs at least once, so a zero mantissa still gives the digit 0.
    do {
        digits.prepend(QChar(u'0' + int(mantissa % 10)));
        mantissa /= 10;
    } while (mantissa != 0);
    // Pads until there are more digits than the scale, which leaves one before the point: mantissa
    // 5 with scale 2 becomes 005 and then 0.05.
    while (digits.size() <= value.scale)
        digits.prepend(u'0');
    if (value.scale > 0)
        digits.insert(digits.size() - value.scale, u'.');
    return value.negative ? u'-' + digits : digits;
}

// The inverse of decimalText: -1.50 gives a negative value with mantissa 150 and scale 2, so
// trailing zeros survive the round trip. Text with no digits, a second point or any other
// character is a type mismatch; too many digits are an overflow.
Decimal decimalFromText(const QString& text)
{
    Decimal value;
    QStringView rest(text);
    if (rest.startsWith(u'-')) {
        value.negative = true;
        rest = rest.mid(1);
    }
    Mantissa mantissa = 0;
    bool point = false;
    int digits = 0;
    for (const QChar c : rest) {
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        // isDigit also accepts the digits of other scripts, which the subtraction below would turn
        // into wrong numbers; the upper bound leaves only 0 to 9. A second point ends up here too.
        if (!c.isDigit() || c.unicode() > u'9')
            throwMismatch(QStringLiteral("\"%1\" is no Decimal").arg(text));
        mantissa = mantissa * 10 + (c.unicode() - u'0');
        ++digits;
        if (point)
            ++value.scale;
        // Checked after each digit: a mantissa below 2^96 times ten stays below 2^100, so the
        // 128-bit sum cannot wrap round before it is compared.
        if (mantissa >= mantissaLimit || value.scale > 28)
            throw AutomationError(AutomationError::Overflow, QStringLiteral("Overflow"));
    }
    if (digits == 0)
        throwMismatch(QStringLiteral("\"%1\" is no Decimal").arg(text));
    value.low = quint64(mantissa);
    value.high = quint32(mantissa >> 64);
    return value;
}

} // namespace

WireCodec::WireCodec(AutomationBus& bus, QString peer)
    : m_bus(bus)
    , m_peer(std::move(peer))
{
}

QString WireCodec::objectPath(quint64 id)
{
    return QLatin1String(objectPathPrefix) + QString::number(id);
}

// Takes the decimal number after the prefix: 7 for /org/qv/Automation/7. A suffix that is no
// number, or one too large for 64 bits, gives 0, so 0 cannot serve as the id of an object.
quint64 WireCodec::idOfPath(QStringView path)
{
    if (!path.startsWith(QLatin1String(objectPathPrefix)))
        return 0;
    bool ok = false;
    const quint64 id = path.mid(qsizetype(qstrlen(objectPathPrefix))).toULongLong(&ok);
    return ok ? id : 0;
}

// Must stay in step with toWire: each fixed signature here is the form that toWire gives a value
// of that type. A type listed here but written otherwise there would make the declared signature
// differ from the message.
QString WireCodec::signatureOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::QString:
        return QStringLiteral("s");
    case QMetaType::Bool:
        return QStringLiteral("b");
    case QMetaType::UChar:
        return QStringLiteral("y");
    case QMetaType::Short:
        return QStringLiteral("n");
    case QMetaType::Int:
        return QStringLiteral("i");
    case QMetaType::LongLong:
        return QStringLiteral("x");
    case QMetaType::Double:
        return QStringLiteral("d");
    case QMetaType::Float:
        return QStringLiteral("(sv)");
    case QMetaType::QVariantList:
        return QStringLiteral("av");
    default:
        break;
    }
    // These types get their ids when they are registered at run time, so they cannot be case
    // labels above.
    if (type == QMetaType::fromType<ObjectHandle>())
        return QStringLiteral("(so)");
    if (type == QMetaType::fromType<Record>())
        return QStringLiteral("(sa{sv})");
    if (type == QMetaType::fromType<Currency>() || type == QMetaType::fromType<Decimal>()
        || type == QMetaType::fromType<AutomationDate>())
        return QStringLiteral("(sv)");
    return QStringLiteral("v");
}

QVariant WireCodec::toWireVariant(const QVariant& value) const
{
    return QVariant::fromValue(QDBusVariant(toWire(value)));
}

// Kinds with a D-Bus type of their own are cast to the C++ type that Qt marshals as that type; the
// others are tagged or built as structures. Array elements and record fields come back through
// here, so one value that cannot be passed fails the whole conversion.
QVariant WireCodec::toWire(const QVariant& value) const
{
    switch (kindOf(value)) {
    case VariantKind::Empty:
        // A D-Bus variant has to hold some value; the reader looks only at the tag for Empty and
        // Null.
        return tagged(emptyTag, QString());
    case VariantKind::Null:
        return tagged(nullTag, QString());
    case VariantKind::Boolean:
        return value.toBool();
    case VariantKind::Byte:
        return QVariant::fromValue(uchar(value.value<quint8>()));
    case VariantKind::Integer:
        return QVariant::fromValue(short(value.value<qint16>()));
    case VariantKind::Long:
        return QVariant::fromValue(int(value.value<qint32>()));
    case VariantKind::Single:
        // Widened to double, which holds every float exactly, so that readStructure can narrow it
        // again without loss.
        return tagged(singleTag, double(value.value<float>()));
    case VariantKind::Double:
        return value.toDouble();
    case VariantKind::Currency:
        // Sends the scaled integer itself, so no rounding through a floating-point number takes
        // place.
        return tagged(currencyTag, qlonglong(value.value<Currency>().scaled));
    case VariantKind::Decimal:
        return tagged(decimalTag, decimalText(value.value<Decimal>()));
    case VariantKind::Date:
        return tagged(dateTag, value.value<AutomationDate>().days);
    case VariantKind::String:
        return value.toString();
    case VariantKind::Object: {
        // Exporting counts a reference for m_peer, so a converted handle belongs in a message to
        // that peer and no other.
        const auto [owner, path] = m_bus.exportReference(value.value<ObjectHandle>(), m_peer);
        QDBusArgument argument;
        argument.beginStructure();
        // An object path may not be empty on D-Bus, so an empty one travels as "/"; together with
        // an empty owner readStructure takes that for Nothing.
        argument << owner << QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path);
        argument.endStructure();
        return QVariant::fromValue(argument);
    }
    case VariantKind::Array: {
        // A list of wire values travels as av, each element written in place into the message.
        // An array built as a QDBusArgument of its own would be copied again into every level
        // that holds it, and each such argument carries a message of its own: nested arrays (a
        // configuration tree's entries) would cost many times their size.
        const QVariantList elements = value.toList();
        QVariantList wire;
        wire.reserve(elements.size());
        for (const QVariant& element : elements)
            wire.append(toWire(element));
        return wire;
    }
    case VariantKind::Record: {
        const Record record = value.value<Record>();
        QDBusArgument argument;
        argument.beginStructure();
        argument << record.typeName();
        // Entries are written one by one in the record's own order; a QVariantMap would sort them
        // by name. Each value is wrapped in a variant because fields may differ in kind.
        argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
        for (qsizetype i = 0; i < record.fieldNames().size(); ++i) {
            argument.beginMapEntry();
            argument << record.fieldNames().at(i) << QDBusVariant(toWire(record.values().value(i)));
            argument.endMapEntry();
        }
        argument.endMap();
        argument.endStructure();
        return QVariant::fromValue(argument);
    }
    case VariantKind::Other:
        // A 64-bit whole number has no kind of its own and arrives here as Other; it is the one
        // such type that can be sent.
        if (value.metaType() == QMetaType::fromType<qint64>())
            return QVariant::fromValue(qlonglong(value.value<qint64>()));
        break;
    }
    throwMismatch(QStringLiteral("a value of type %1 cannot be passed to another process")
                      .arg(QString::fromLatin1(value.metaType().name())));
}

// Compares before it subtracts, so the budget never drops below zero. A list of five texts costs
// six: one for the list and one for each text, whether it came as a QStringList or as a
// QVariantList.
void WireCodec::spend(qsizetype values) const
{
    if (values > m_valuesLeft)
        throwTooLarge(QStringLiteral("more than %1 values in the arguments of one call").arg(maxValues));
    m_valuesLeft -= values;
}

QVariantList WireCodec::fromWire(const QVariantList& arguments) const
{
    return fromWire(arguments, maxValues);
}

QVariantList WireCodec::answerFromWire(const QVariantList& values) const
{
    // Lifts only the count of values: the limits on depth, text length and record fields still
    // hold for an answer.
    return fromWire(values, std::numeric_limits<qsizetype>::max());
}

QVariantList WireCodec::fromWire(const QVariantList& arguments, qsizetype valueBudget) const
{
    // Set once for the whole list, so all the arguments of a call share one budget. The budget is
    // a member of the codec, so another read started on the same codec would reset it.
    m_valuesLeft = valueBudget;
    QVariantList values;
    values.reserve(arguments.size());
    for (const QVariant& argument : arguments)
        values.append(fromWire(argument, 0));
    return values;
}

QVariant WireCodec::fromWire(const QVariant& argument) const
{
    m_valuesLeft = maxValues;
    return fromWire(argument, 0);
}

// Reads one value that Qt has already taken out of the message; containers still in marshalled
// form are handed to read. The depth grows with each step between these methods, not only with
// each array or record, and is checked before anything is spent.
QVariant WireCodec::fromWire(const QVariant& argument, int depth) const
{
    if (depth > maxDepth)
        throwMismatch(QStringLiteral("a value nested too deeply"));
    spend(1);
    switch (argument.metaType().id()) {
    case QMetaType::QString:
        checkedText(argument.toString());
        return argument;
    case QMetaType::Bool:
    case QMetaType::Double:
        return argument;
    case QMetaType::UChar:
        return QVariant::fromValue(quint8(argument.value<uchar>()));
    case QMetaType::Short:
        return QVariant::fromValue(qint16(argument.value<short>()));
    case QMetaType::UShort:
        // An unsigned 16-bit number such as 40000 does not fit an Integer, so all of them become
        // Long.
        return QVariant::fromValue(qint32(argument.value<ushort>()));
    case QMetaType::Int:
        return QVariant::fromValue(qint32(argument.toInt()));
    case QMetaType::UInt: {
        const uint v = argument.toUInt();
        // 2147483647 still becomes a Long; 2147483648 becomes a 64-bit number instead of turning
        // negative.
        return v <= uint(std::numeric_limits<qint32>::max()) ? QVariant::fromValue(qint32(v))
                                                             : QVariant::fromValue(qint64(v));
    }
    case QMetaType::LongLong:
        return QVariant::fromValue(qint64(argument.toLongLong()));
    case QMetaType::ULongLong: {
        const qulonglong v = argument.toULongLong();
        // Above the signed 64-bit maximum only a double has the range, at the cost of the low
        // digits: it holds 53 significant bits.
        return v <= qulonglong(std::numeric_limits<qint64>::max()) ? QVariant::fromValue(qint64(v))
                                                                   : QVariant(double(v));
    }
    case QMetaType::QStringList: {
        const QStringList texts = argument.toStringList();
        // Spent before the list is reserved, so a refused one costs no memory for its values here.
        spend(texts.size());
        QVariantList values;
        values.reserve(texts.size());
        for (const QString& s : texts)
            values.append(checkedText(s));
        return values;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = argument.toByteArray();
        // Each byte turns into a whole QVariant, many times its size, so each counts as a value.
        spend(bytes.size());
        QVariantList values;
        values.reserve(bytes.size());
        for (const char c : bytes)
            values.append(QVariant::fromValue(quint8(c)));
        return values;
    }
    case QMetaType::QVariantList: {
        const QVariantList elements = argument.toList();
        // Only a check: within the budget nothing is spent here, because each element is counted
        // by its own fromWire call and would otherwise count twice.
        if (elements.size() > m_valuesLeft)
            spend(elements.size()); // more elements than are left: refused before any is read
        QVariantList values;
        values.reserve(elements.size());
        for (const QVariant& element : elements)
            values.append(fromWire(element, depth + 1));
        return values;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = argument.toMap();
        checkFieldCount(map.size());
        Record record;
        // A QVariantMap iterates in key order, so these fields come out sorted by name, unlike
        // those of readMap.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record.setField(it.key(), fromWire(it.value(), depth + 1));
        return QVariant::fromValue(record);
    }
    default:
        break;
    }
    const QMetaType type = argument.metaType();
    if (type == QMetaType::fromType<QDBusVariant>())
        return fromWire(argument.value<QDBusVariant>().variant(), depth + 1);
    if (type == QMetaType::fromType<QDBusArgument>())
        return read(argument.value<QDBusArgument>(), depth + 1);
    if (type == QMetaType::fromType<QDBusObjectPath>()) // an object of the process that sent it
        return QVariant::fromValue(m_bus.importReference(m_peer, argument.value<QDBusObjectPath>().path()));
    if (type == QMetaType::fromType<QDBusSignature>())
        return argument.value<QDBusSignature>().signature();
    throwMismatch(
        QStringLiteral("a D-Bus value of type %1 has no automation kind").arg(QString::fromLatin1(type.name())));
}

// Reads the element at the argument's current position and moves past it, which is what lets the
// loops here and in readMap reach their end. Basic values and variants are counted by the fromWire
// they go to, containers here. An array inside an array of variants lies three steps deeper: read
// for the element, fromWire for its content, read again for the inner array.
QVariant WireCodec::read(const QDBusArgument& argument, int depth) const
{
    if (depth > maxDepth)
        throwMismatch(QStringLiteral("a value nested too deeply"));
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
        return fromWire(argument.asVariant(), depth + 1);
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        argument >> inner;
        return fromWire(inner.variant(), depth + 1);
    }
    case QDBusArgument::ArrayType: {
        spend(1);
        QVariantList values;
        argument.beginArray();
        while (!argument.atEnd())
            values.append(read(argument, depth + 1));
        argument.endArray();
        return values;
    }
    case QDBusArgument::StructureType:
        spend(1);
        return readStructure(argument, depth + 1);
    case QDBusArgument::MapType:
        spend(1);
        return QVariant::fromValue(readMap(argument, depth + 1));
    default:
        break;
    }
    throwMismatch(QStringLiteral("a malformed D-Bus value"));
}

QVariant WireCodec::readStructure(const QDBusArgument& argument, int depth) const
{
    // Must be taken before beginStructure: afterwards the current element is the first member, not
    // the structure.
    const QString signature = argument.currentSignature();
    argument.beginStructure();
    // Closes the structure on every way out, the early returns and exceptions included, so that
    // the caller continues with the element after it.
    const auto end = qScopeGuard([&] { argument.endStructure(); });
    if (signature == QLatin1String("(so)")) {
        QString owner;
        QDBusObjectPath path;
        argument >> owner >> path;
        if (owner.isEmpty() && path.path() == QLatin1String("/"))
            return QVariant::fromValue(ObjectHandle()); // Nothing
        // An empty owner stands for the sender itself; a named owner may be a third process whose
        // object the peer passed on.
        return QVariant::fromValue(m_bus.importReference(owner.isEmpty() ? m_peer : owner, path.path()));
    }
    if (signature == QLatin1String("(sv)")) {
        QString tag;
        QDBusVariant inner;
        argument >> tag >> inner;
        const QVariant value = inner.variant();
        // A known tag whose value does not suit it falls through to the array at the end of this
        // branch.
        if (tag == emptyTag)
            return QVariant();
        if (tag == nullTag)
            return nullVariant();
        if (tag == singleTag && value.canConvert<double>())
            return QVariant::fromValue(float(value.toDouble()));
        if (tag == currencyTag && value.canConvert<qlonglong>())
            return QVariant::fromValue(Currency { value.toLongLong() });
        if (tag == decimalTag && value.metaType() == QMetaType::fromType<QString>())
            return QVariant::fromValue(decimalFromText(value.toString()));
        if (tag == dateTag && value.canConvert<double>()) {
            // A day count that is no date (not a number, infinite, before year 100 or after 9999)
            // is refused like any date out of range.
            const AutomationDate date { value.toDouble() };
            if (!AutomationDateTime::isValid(date))
                throw AutomationError::overflow();
            return QVariant::fromValue(date);
        }
        // Any other pair is a struct like others: an array of its members.
        return QVariantList { tag, fromWire(value, depth + 1) };
    }
    if (signature == QLatin1String("(sa{sv})")) {
        QString typeName;
        // The name comes first in the structure, so it has to be read before readMap can find the
        // dictionary.
        argument >> typeName;
        return QVariant::fromValue(readMap(argument, depth + 1, checkedText(typeName)));
    }
    // A structure of any other shape keeps its members by position: (ii) with 3 and 4 becomes an
    // array of 3 and 4.
    QVariantList members;
    while (!argument.atEnd())
        members.append(read(argument, depth + 1));
    return members;
}

Record WireCodec::readMap(const QDBusArgument& argument, int depth, const QString& typeName) const
{
    // A dictionary is a record whose fields are its entries, in the order they came.
    Record record(typeName);
    argument.beginMap();
    // Counts the entry about to be read, so the 1025th is refused before its key and value are
    // decoded.
    for (qsizetype fields = 1; !argument.atEnd(); ++fields) {
        checkFieldCount(fields);
        argument.beginMapEntry();
        // The key has to be read before the value, as they lie in the entry in that order. It may
        // be of another basic type than text: a numeric key 7 names the field "7".
        const QVariant key = read(argument, depth + 1);
        const QVariant value = read(argument, depth + 1);
        argument.endMapEntry();
        record.setField(key.toString(), value);
    }
    argument.endMap();
    return record;
}

} // namespace qv
