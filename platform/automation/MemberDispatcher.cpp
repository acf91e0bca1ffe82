/*
 * Finds the method or property that a name, an invoke kind and an argument count select in a
 * class's meta-object, converts the arguments and calls it through Qt's metacall. resolve makes
 * the choice and cachedResolve remembers it, so invoke, resultType and passesObjects agree on the
 * member a call reaches. The indices that pass between these steps hold only for the meta-object
 * they were looked up in. A missing member, a wrong argument count or an unfit argument is
 * reported by throwing AutomationError.
 */
#include "platform/automation/MemberDispatcher.h"

#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationTypes.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/automation/VariantKind.h"

#include <QGlobalStatic>
#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// At most one index is set. Both at -1 means that nothing matched, an outcome that is cached like
// any other.
struct Target
{
    int method = -1;   // method index, or
    int property = -1; // property index
};

struct CacheKey
{
    const QMetaObject* metaObject;
    QString member;
    InvokeKind kind;
    int argc;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// Covers the same four fields as the equality. The name is hashed as spelled, so "Name" and "name"
// get an entry each.
size_t qHash(const CacheKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.metaObject, key.member, int(key.kind), key.argc);
}

// Walks from the last index down, so a derived class's method is met before the one it redeclares,
// and stops short of QObject's own methods. An exact spelling wins at once, even over a caseless
// match met earlier; otherwise the first caseless match, the most derived one, is taken.
int findMethod(const QMetaObject* mo, const QString& name, int argc)
{
    const QByteArray wanted = name.toLatin1();
    int caseless = -1;
    for (int i = mo->methodCount() - 1; i >= QObject::staticMetaObject.methodCount(); --i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal || m.access() != QMetaMethod::Public
            || m.parameterCount() != argc)
            continue;
        if (m.name() == wanted)
            return i;
        if (caseless < 0 && m.name().compare(wanted, Qt::CaseInsensitive) == 0)
            caseless = i;
    }
    return caseless;
}

int findProperty(const QMetaObject* mo, const QString& name)
{
    const QByteArray wanted = name.toLatin1();
    const int exact = mo->indexOfProperty(wanted.constData());
    if (exact >= 0)
        return exact;
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        if (QByteArray(mo->property(i).name()).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool hasMethodNamed(const QMetaObject* mo, const QString& name)
{
    const QByteArray wanted = name.toLatin1();
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        if (mo->method(i).name().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Only looks the member up and calls nothing. For example, a Set of Font with one argument tries
// putref_Font, then put_Font, then a writable property Font. The service kinds (TypeName, Advise,
// Unadvise) match nothing here.
Target resolve(const QMetaObject* mo, QString member, InvokeKind kind, int argc)
{
    // An empty name means the class's default member, named by its DefaultMember class info;
    // without that entry the name stays empty.
    if (member.isEmpty()) {
        const int info = mo->indexOfClassInfo("DefaultMember");
        if (info >= 0)
            member = QString::fromLatin1(mo->classInfo(info).value());
    }
    Target t;
    switch (kind) {
    case InvokeKind::Method:
    case InvokeKind::Get:
        t.method = findMethod(mo, member, argc);
        // A property read takes no arguments, so with one or more only a method can match.
        if (t.method < 0 && argc == 0)
            t.property = findProperty(mo, member);
        break;
    case InvokeKind::Set:
        t.method = findMethod(mo, QStringLiteral("putref_") + member, argc);
        if (t.method >= 0)
            break;
        [[fallthrough]];
    case InvokeKind::Let:
        t.method = findMethod(mo, QStringLiteral("put_") + member, argc);
        // The single argument is the new value. With more, the leading ones are indices, which
        // only a put_ method can take.
        if (t.method < 0 && argc == 1) {
            t.property = findProperty(mo, member);
            // A read-only property counts as no match, so assigning to it fails as a lookup and
            // not in the write.
            if (t.property >= 0 && !mo->property(t.property).isWritable())
                t.property = -1;
        }
        break;
    default:
        break;
    }
    return t;
}

// Objects that end while the process exits (held by statics) still dispatch: once the cache has
// gone with the other statics, lookups are made afresh.
using TargetCache = QHash<CacheKey, Target>;
Q_GLOBAL_STATIC(TargetCache, s_targetCache)

Target cachedResolve(const QMetaObject* mo, const QString& member, InvokeKind kind, int argc)
{
    TargetCache* cache = s_targetCache();
    if (!cache)
        return resolve(mo, member, kind, argc);
    const CacheKey key{ mo, member, kind, argc };
    auto it = cache->constFind(key);
    if (it != cache->constEnd())
        return *it;
    const Target t = resolve(mo, member, kind, argc);
    cache->insert(key, t);
    return t;
}

[[noreturn]] void throwMemberNotFound(const QString& member)
{
    throw AutomationError(AutomationError::MemberNotFound,
                          QStringLiteral("Object doesn't support this property or method: %1").arg(member));
}

[[noreturn]] void throwMismatch()
{
    throw AutomationError::typeMismatch();
}

} // namespace

// Returns the value unchanged when it already fits, otherwise applies the first rule that suits
// the target: object, runtime coercion, 64-bit integer, then Qt's own conversion. The order
// matters, since Qt's conversion would not follow the runtime's rules for rounding and overflow.
QVariant MemberDispatcher::convertArgument(const QVariant& value, QMetaType target)
{
    if (!target.isValid() || target == QMetaType::fromType<QVariant>() || value.metaType() == target)
        return value;
    if (target == QMetaType::fromType<ObjectHandle>())
        return QVariant::fromValue(toHandle(value));
    // These kinds pass only as their very own type or as a variant, both of which have returned
    // above.
    const VariantKind kind = kindOf(value);
    if (kind == VariantKind::Object || kind == VariantKind::Array || kind == VariantKind::Record)
        throwMismatch();
    const VariantKind targetKind = VariantConversion::kindOf(QVariant(target)); // the kind of the parameter type
    if (targetKind != VariantKind::Other && targetKind != VariantKind::Empty && targetKind != VariantKind::Array
        && targetKind != VariantKind::Record) {
        // The runtime's coercion rules: regional text, whole numbers rounded half to even,
        // overflow and text that is no value of the kind reported as failures.
        const Converted<QVariant> converted = VariantConversion::convert(value, targetKind);
        if (!converted.ok())
            throw AutomationError(converted.errorNumber(), converted.errorText());
        return converted.value;
    }
    // Goes through Double, then rounds half to even under the default rounding mode: 2.5 gives 2
    // and 3.5 gives 4.
    if (target == QMetaType::fromType<qint64>()) {
        const Converted<QVariant> number = VariantConversion::convert(value, VariantKind::Double);
        if (!number.ok())
            throw AutomationError(number.errorNumber(), number.errorText());
        const double rounded = std::nearbyint(number.value.toDouble());
        // The bounds are -2^63, included, and 2^63, excluded: the largest qint64, 2^63 - 1, has no
        // exact double and would round up to 2^63. Written as a negated test so that NaN, which
        // fails both comparisons, also ends as overflow.
        if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18))
            throw AutomationError::overflow();
        return QVariant::fromValue(qint64(rounded));
    }
    // QVariant::convert works in place, hence the copy.
    QVariant converted = value;
    if (kind == VariantKind::Null || !converted.convert(target))
        throwMismatch();
    return converted;
}

QMetaType MemberDispatcher::resultType(const QMetaObject* metaObject, const QString& member, InvokeKind kind, int argc)
{
    const Target target = cachedResolve(metaObject, member, kind, argc);
    if (target.property >= 0)
        return kind == InvokeKind::Let || kind == InvokeKind::Set ? QMetaType::fromType<void>()
                                                                  : metaObject->property(target.property).metaType();
    if (target.method >= 0)
        return metaObject->method(target.method).returnMetaType();
    return QMetaType();
}

bool MemberDispatcher::passesObjects(const QMetaObject* metaObject, const QString& member, InvokeKind kind, int argc)
{
    // Answered without a lookup, because a Set carries an object whatever the member declares.
    if (kind == InvokeKind::Set)
        return true;
    const QMetaType object = QMetaType::fromType<ObjectHandle>();
    const Target target = cachedResolve(metaObject, member, kind, argc);
    if (target.property >= 0)
        return metaObject->property(target.property).metaType() == object;
    if (target.method < 0)
        return false;
    const QMetaMethod method = metaObject->method(target.method);
    if (method.returnMetaType() == object)
        return true;
    for (int i = 0; i < method.parameterCount(); ++i) {
        if (method.parameterMetaType(i) == object)
            return true;
    }
    return false;
}

bool MemberDispatcher::changes(const QMetaObject* metaObject, const QString& member, InvokeKind kind)
{
    if (kind == InvokeKind::Let || kind == InvokeKind::Set)
        return true;
    if (kind != InvokeKind::Method)
        return false;
    // The count and the indices include base classes, so a derived class that has its own Changes
    // entry adds to the inherited list and does not hide it.
    for (int i = 0; i < metaObject->classInfoCount(); ++i) {
        const QMetaClassInfo info = metaObject->classInfo(i);
        if (qstrcmp(info.name(), "Changes") != 0)
            continue;
        const QStringList names = QString::fromLatin1(info.value()).split(u' ', Qt::SkipEmptyParts);
        if (names.contains(member, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QVariant MemberDispatcher::readProperty(QObject* object, const QString& name)
{
    const int index = findProperty(object->metaObject(), name);
    // One test rejects both a name not found (-1) and the properties of QObject itself, such as
    // objectName, whose indices come first.
    if (index < QObject::staticMetaObject.propertyCount())
        throwMemberNotFound(name);
    return object->metaObject()->property(index).read(object);
}

// Runs the member directly on the calling thread, without queuing to the object's own. args must
// stay alive and unresized until the call returns, since by-reference parameters point into it.
QVariant MemberDispatcher::invoke(QObject* object, const QString& member, InvokeKind kind, QVariantList& args,
                                  bool* argsChanged)
{
    const QMetaObject* mo = object->metaObject();
    const Target target = cachedResolve(mo, member, kind, int(args.size()));
    if (target.property >= 0) {
        QMetaProperty property = mo->property(target.property);
        if (kind == InvokeKind::Let || kind == InvokeKind::Set) {
            // args.first() exists here: resolve gives a property for an assignment only when there
            // is exactly one argument.
            if (!property.write(object, convertArgument(args.first(), property.metaType())))
                throwMismatch();
            return {};
        }
        return property.read(object);
    }
    if (target.method < 0) {
        // A member that exists with another number of arguments is a call with the wrong count.
        if (hasMethodNamed(mo, member))
            throw AutomationError(AutomationError::WrongArgumentCount,
                                  QStringLiteral("Wrong number of arguments or invalid property assignment"));
        throwMemberNotFound(member);
    }

    const QMetaMethod method = mo->method(target.method);
    const int argc = method.parameterCount();
    // Holds the converted values for the length of the call, as argv keeps bare pointers into
    // them. Its size is fixed up front so that no element moves.
    QVarLengthArray<QVariant, 8> converted(argc);
    // In Qt's metacall layout slot 0 takes the return value and argument i sits in slot i + 1.
    QVarLengthArray<void*, 9> argv(argc + 1);
    bool byReference = false;
    for (int i = 0; i < argc; ++i) {
        const QMetaType type = method.parameterMetaType(i);
        // A QVariant& parameter gets the address of the caller's own element, unconverted, so what
        // the method assigns lands in args.
        if (!type.isValid() && method.parameterTypeName(i) == "QVariant&") {
            argv[i + 1] = &args[i];
            byReference = true;
            continue;
        }
        converted[i] = convertArgument(args.at(i), type);
        // The method reads the slot as raw memory of its declared type, so a value that conversion
        // left in another type must not reach it.
        if (type != QMetaType::fromType<QVariant>() && converted[i].metaType() != type)
            throwMismatch();
        // A QVariant parameter needs the address of the variant itself, another type the address
        // of the data inside it.
        argv[i + 1] = type == QMetaType::fromType<QVariant>() ? static_cast<void*>(&converted[i]) : converted[i].data();
    }
    const QMetaType returnType = method.returnMetaType();
    QVariant result;
    if (returnType == QMetaType::fromType<QVariant>()) {
        argv[0] = &result;
    } else if (returnType.isValid() && returnType.id() != QMetaType::Void) {
        // The metacall assigns the result to an existing object, so a default value of the return
        // type is built first. A method that returns a QVariant assigns to result itself.
        result = QVariant(returnType);
        argv[0] = result.data();
    } else {
        argv[0] = nullptr;
    }
    QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, target.method, argv.data());
    // Tells whether the member takes an argument by reference, not whether it altered one.
    // Property access and a call that throws leave the flag untouched.
    if (argsChanged)
        *argsChanged = byReference;
    return result;
}

} // namespace qv
