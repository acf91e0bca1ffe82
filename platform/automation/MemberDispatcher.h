#pragma once

#include "platform/automation/InvokeKind.h"

#include <QMetaType>
#include <QVariant>

class QObject;

namespace qv {

// Calls a member of a QObject by its automation name through the meta-object system, converting
// each argument to the type the member takes. Lookups are cached per class.
class MemberDispatcher
{
public:
    static QVariant invoke(QObject* object, const QString& member, InvokeKind kind, QVariantList& args,
                           bool* argsChanged);

    // The type of what a member gives back: its return type, a property's type, Void for a
    // member that gives nothing, an invalid type when there is no such member.
    static QMetaType resultType(const QMetaObject* metaObject, const QString& member, InvokeKind kind, int argc);

    // Whether calling the member changes what the object serves: a property let or set, or a
    // method that its class names in Q_CLASSINFO("Changes", "<names separated by blanks>") (an
    // inherited list counts too). Any other call only reads.
    static bool changes(const QMetaObject* metaObject, const QString& member, InvokeKind kind);

    // Whether the member, by its declaration, hands an object out or takes one in: an object
    // property read or assigned by reference, a method that gives an object or takes one. Members
    // that give or take any kind (a variant) are known only by their values.
    static bool passesObjects(const QMetaObject* metaObject, const QString& member, InvokeKind kind, int argc);

    // Reads a property by its automation name without calling any method; error 438 when the
    // class has no such property.
    static QVariant readProperty(QObject* object, const QString& name);

    // Converts a value to the type a member takes, with the automation rules: whole numbers round
    // half to even and must fit, Empty and Null give a null object. Throws AutomationError.
    static QVariant convertArgument(const QVariant& value, QMetaType target);
};

} // namespace qv
