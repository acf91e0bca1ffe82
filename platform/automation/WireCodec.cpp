#include "platform/automation/WireCodec.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationTypes.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/Record.h"
#include "platform/automation/VariantKind.h"

namespace qv {

namespace {

enum class Tag : quint8 {
    Empty,
    Null,
    Boolean,
    Byte,
    Integer,
    Long,
    Single,
    Double,
    Currency,
    Decimal,
    Date,
    String,
    Object,
    Array,
    Record,
    LongLong,
};

constexpr int maxDepth = 64;

} // namespace

WireCodec::WireCodec(AutomationBus& bus, QString peer)
    : m_bus(bus)
    , m_peer(std::move(peer))
{
}

void WireCodec::write(QDataStream& out, const QVariant& value) const
{
    switch (kindOf(value)) {
    case VariantKind::Empty:
        out << quint8(Tag::Empty);
        return;
    case VariantKind::Null:
        out << quint8(Tag::Null);
        return;
    case VariantKind::Boolean:
        out << quint8(Tag::Boolean) << value.toBool();
        return;
    case VariantKind::Byte:
        out << quint8(Tag::Byte) << value.value<quint8>();
        return;
    case VariantKind::Integer:
        out << quint8(Tag::Integer) << value.value<qint16>();
        return;
    case VariantKind::Long:
        out << quint8(Tag::Long) << value.value<qint32>();
        return;
    case VariantKind::Single:
        out << quint8(Tag::Single) << value.value<float>();
        return;
    case VariantKind::Double:
        out << quint8(Tag::Double) << value.toDouble();
        return;
    case VariantKind::Currency:
        out << quint8(Tag::Currency) << value.value<Currency>();
        return;
    case VariantKind::Decimal:
        out << quint8(Tag::Decimal) << value.value<Decimal>();
        return;
    case VariantKind::Date:
        out << quint8(Tag::Date) << value.value<AutomationDate>();
        return;
    case VariantKind::String:
        out << quint8(Tag::String) << value.toString();
        return;
    case VariantKind::Object: {
        const auto [owner, id] = m_bus.exportReference(value.value<ObjectHandle>(), m_peer);
        out << quint8(Tag::Object) << owner << quint64(id);
        return;
    }
    case VariantKind::Array:
        out << quint8(Tag::Array);
        writeList(out, value.toList());
        return;
    case VariantKind::Record: {
        const Record record = value.value<Record>();
        out << quint8(Tag::Record) << record.typeName() << record.fieldNames();
        writeList(out, record.values());
        return;
    }
    case VariantKind::Other:
        if (value.metaType() == QMetaType::fromType<qint64>()) {
            out << quint8(Tag::LongLong) << value.value<qint64>();
            return;
        }
        break;
    }
    throw AutomationError(AutomationError::TypeMismatch,
                          QStringLiteral("A value of type %1 cannot be passed to another process")
                              .arg(QString::fromLatin1(value.metaType().name())));
}

void WireCodec::writeList(QDataStream& out, const QVariantList& values) const
{
    out << quint32(values.size());
    for (const QVariant& value : values)
        write(out, value);
}

QVariantList WireCodec::readList(QDataStream& in) const
{
    quint32 count = 0;
    in >> count;
    QVariantList values;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i)
        values.append(read(in));
    return values;
}

QVariant WireCodec::read(QDataStream& in) const
{
    thread_local int depth = 0;
    if (depth >= maxDepth) {
        in.setStatus(QDataStream::ReadCorruptData);
        return {};
    }
    ++depth;
    const auto leave = qScopeGuard([] { --depth; });

    quint8 tag = 0;
    in >> tag;
    switch (Tag(tag)) {
    case Tag::Empty:
        return {};
    case Tag::Null:
        return nullVariant();
    case Tag::Boolean: {
        bool v = false;
        in >> v;
        return v;
    }
    case Tag::Byte: {
        quint8 v = 0;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::Integer: {
        qint16 v = 0;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::Long: {
        qint32 v = 0;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::Single: {
        float v = 0;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::Double: {
        double v = 0;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::Currency: {
        Currency v;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::Decimal: {
        Decimal v;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::Date: {
        AutomationDate v;
        in >> v;
        return QVariant::fromValue(v);
    }
    case Tag::String: {
        QString v;
        in >> v;
        return v;
    }
    case Tag::Object: {
        QString owner;
        quint64 id = 0;
        in >> owner >> id;
        return QVariant::fromValue(m_bus.importReference(owner, id));
    }
    case Tag::Array:
        return readList(in);
    case Tag::Record: {
        QString typeName;
        QStringList names;
        in >> typeName >> names;
        const QVariantList values = readList(in);
        Record record(typeName);
        for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
            record.setField(names.at(i), values.at(i));
        return QVariant::fromValue(record);
    }
    case Tag::LongLong: {
        qint64 v = 0;
        in >> v;
        return QVariant::fromValue(v);
    }
    }
    in.setStatus(QDataStream::ReadCorruptData);
    return {};
}

} // namespace qv
