/*
 * Builds D-Bus introspection documents by joining strings. The three builders share one frame: the
 * document header, an opening node, the interfaces the path offers, the standard interfaces, the
 * child nodes and the closing node. For an object, methods and properties are read from its Qt
 * meta-object and events from its class infos, while WireCodec gives the type signatures and
 * MemberDispatcher tells which methods change what the object serves. No state is kept between
 * calls.
 */
#include "platform/automation/BusIntrospection.h"

#include "platform/automation/BusEndpoint.h"
#include "platform/automation/MemberDispatcher.h"
#include "platform/automation/WireCodec.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

namespace qv {

namespace {

    const char* const header = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                               "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n";

    const char* const standardInterfaces = R"xml(  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml_data" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
  </interface>
)xml";

    // Goes into object documents only; the endpoint and the plain nodes declare no properties.
    const char* const propertiesInterface = R"xml(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/><arg name="value" type="v" direction="out"/></method>
    <method name="Set"><arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/><arg name="value" type="v" direction="in"/></method>
    <method name="GetAll"><arg name="interface_name" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/></method>
  </interface>
)xml";

    // The interface name is spelled out here, not taken from BusEndpoint::objectInterface, so a
    // change of name has to be made in both places.
    const char* const objectInterface = R"xml(  <interface name="org.qv.Automation1.Object">
    <method name="TypeName"><arg name="name" type="s" direction="out"/></method>
    <method name="Advise"><arg name="sink" type="(so)" direction="in"/><arg name="cookie" type="i" direction="out"/></method>
    <method name="Unadvise"><arg name="cookie" type="i" direction="in"/><arg name="found" type="b" direction="out"/></method>
    <method name="AddRefFor"><arg name="client" type="s" direction="in"/><arg name="counted" type="b" direction="out"/></method>
    <method name="Release"><arg name="count" type="i" direction="in"/></method>
    <method name="Dropped"><arg name="cookie" type="i" direction="in"/></method>
    <method name="Withdrawn"><arg name="event" type="s" direction="in"/></method>
  </interface>
)xml";

    // Replaces the ampersand, the angle brackets and the double quote, so the text cannot end the
    // double-quoted attribute it is put in.
    QString escaped(const QString& text)
    {
        return text.toHtmlEscaped();
    }

    QString argXml(const QString& name, const QString& type, const char* direction)
    {
        return QStringLiteral("<arg name=\"%1\" type=\"%2\" direction=\"%3\"/>")
            .arg(escaped(name), escaped(type), QLatin1String(direction));
    }

    QString childrenXml(const QStringList& children)
    {
        QString xml;
        for (const QString& child : children)
            xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(escaped(child));
        return xml;
    }

    // Qt has no meta-type for a non-const reference, so such a parameter is known only by its type
    // name as text. Both conditions must hold: an invalid meta-type alone could be some other
    // unregistered type.
    bool takesByReference(const QMetaMethod& method, int parameter)
    {
        return !method.parameterMetaType(parameter).isValid() && method.parameterTypeName(parameter) == "QVariant&";
    }

    // Gives the method one of two answer shapes. With parameters (int a, QVariant& b), the in
    // arguments are a with the signature of int and b as a variant, and the out arguments are
    // result, a and b, all variants. Without the reference, the only out argument is the result in
    // its own signature, or none for void.
    QString methodXml(const QMetaObject* mo, const QMetaMethod& method)
    {
        const QList<QByteArray> names = method.parameterNames();
        QString args;
        bool byReference = false;
        for (int i = 0; i < method.parameterCount(); ++i) {
            // A parameter left unnamed in the declaration is called by its position, so the second
            // one becomes arg1. The at(i) is reached only when value(i) gave a name, so it stays
            // in range.
            const QString name
                = names.value(i).isEmpty() ? QStringLiteral("arg%1").arg(i) : QString::fromLatin1(names.at(i));
            const bool reference = takesByReference(method, i);
            // One parameter by reference is enough to switch the answer of the whole method to the
            // form with every argument.
            byReference |= reference;
            args += argXml(
                name, reference ? QStringLiteral("v") : WireCodec::signatureOf(method.parameterMetaType(i)), "in");
        }
        const QMetaType result = method.returnMetaType();
        if (byReference) {
            // A member that takes arguments by reference answers with its result and every argument.
            args += argXml(QStringLiteral("result"), QStringLiteral("v"), "out");
            // Arguments passed by value are listed too, in declaration order, and result is there
            // even for a void method. So argument i is at position i + 1 of the answer.
            for (int i = 0; i < method.parameterCount(); ++i) {
                const QString name
                    = names.value(i).isEmpty() ? QStringLiteral("arg%1").arg(i) : QString::fromLatin1(names.at(i));
                args += argXml(name, QStringLiteral("v"), "out");
            }
        } else if (result.isValid() && result.id() != QMetaType::Void) {
            args += argXml(QStringLiteral("result"), WireCodec::signatureOf(result), "out");
        }
        // A member that changes what the object serves says so (MemberDispatcher::changes).
        if (MemberDispatcher::changes(mo, QString::fromLatin1(method.name()), InvokeKind::Method))
            args += QStringLiteral("<annotation name=\"org.qv.Automation1.Changes\" value=\"true\"/>");
        return QStringLiteral("    <method name=\"%1\">%2</method>\n").arg(QString::fromLatin1(method.name()), args);
    }

} // namespace

QString BusIntrospection::interfaceName(const QString& className)
{
    return QStringLiteral("org.qv.Automation.") + className;
}

// The className is given apart from the meta-object, so the interface name does not depend on the
// C++ class name. The meta-object must be that of a QObject class, since the loops below skip
// QObject's own members by their count.
QString BusIntrospection::objectXml(const QMetaObject* mo, const QString& className, const QStringList& children)
{
    QString xml = QString::fromLatin1(header) + QStringLiteral("<node>\n");
    xml += QStringLiteral("  <interface name=\"%1\">\n").arg(escaped(interfaceName(className)));
    // Meta-object indexes run from the base class down, so starting at QObject's count leaves out
    // its own members, such as deleteLater, but keeps those of classes between QObject and this
    // one.
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod method = mo->method(i);
        // Signals are left out because events are declared by class info below. A default argument
        // makes moc add a cloned entry for the shorter call: f(int a, int b = 0) has two entries,
        // and only the full one is listed, so the method appears once.
        if (method.methodType() == QMetaMethod::Signal || method.methodType() == QMetaMethod::Constructor
            || method.access() != QMetaMethod::Public || (method.attributes() & QMetaMethod::Cloned))
            continue;
        xml += methodXml(mo, method);
    }
    // Starts after QObject's properties in the same way, which leaves out objectName.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        // Nothing sends PropertiesChanged (reading a property runs the object's code), so a client
        // must not cache a value it would never hear change.
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\"><annotation "
                              "name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/></property>\n")
                   .arg(QString::fromLatin1(property.name()), escaped(WireCodec::signatureOf(property.metaType())),
                       property.isWritable() ? QStringLiteral("readwrite") : QStringLiteral("read"));
    }
    // Events are declared as Q_CLASSINFO("Event <Name>", "<argument names>"); each argument travels
    // as a variant, and the informational ones carry an annotation.
    // (streamed events inform too).
    QStringList informational;
    // A class that declares neither list adds nothing here, and its events then carry no
    // annotation.
    for (const char* list : { "InformationalEvents", "StreamedEvents" }) {
        if (const int info = mo->indexOfClassInfo(list); info >= 0)
            informational += QString::fromLatin1(mo->classInfo(info).value()).split(u' ', Qt::SkipEmptyParts);
    }
    // Starts at 0, so events declared by base classes are listed as well.
    for (int i = 0; i < mo->classInfoCount(); ++i) {
        const QByteArray key = mo->classInfo(i).name();
        if (!key.startsWith("Event "))
            continue;
        // Drops the six characters of the prefix, space included: "Event Changed" gives Changed.
        const QString name = QString::fromLatin1(key.mid(6));
        QString args;
        // The value "row column" gives two arguments; an empty value gives a signal without
        // arguments.
        for (const QString& arg : QString::fromLatin1(mo->classInfo(i).value()).split(u' ', Qt::SkipEmptyParts))
            args += QStringLiteral("<arg name=\"%1\" type=\"v\"/>").arg(escaped(arg));
        // Letter case is ignored, so an event still gets its annotation when the list spells it in
        // another case.
        if (informational.contains(name, Qt::CaseInsensitive))
            args += QStringLiteral("<annotation name=\"org.qv.Automation1.Informational\" value=\"true\"/>");
        xml += QStringLiteral("    <signal name=\"%1\">%2</signal>\n").arg(escaped(name), args);
    }
    xml += QStringLiteral("  </interface>\n");
    xml += QString::fromLatin1(objectInterface) + QString::fromLatin1(propertiesInterface)
        + QString::fromLatin1(standardInterfaces) + childrenXml(children) + QStringLiteral("</node>\n");
    return xml;
}

// The endpoint's interface is written by hand, as no meta-object describes it. Create answers with
// a structure of a string and an object path.
QString BusIntrospection::endpointXml(const QStringList& children)
{
    QString xml = QString::fromLatin1(header) + QStringLiteral("<node>\n");
    xml += QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(BusEndpoint::interface));
    xml += QStringLiteral("    <method name=\"Create\">") + argXml(QStringLiteral("program"), QStringLiteral("s"), "in")
        + argXml(QStringLiteral("className"), QStringLiteral("s"), "in")
        + argXml(QStringLiteral("object"), QStringLiteral("(so)"), "out") + QStringLiteral("</method>\n");
    xml += QStringLiteral("    <method name=\"Ping\"/>\n  </interface>\n");
    xml += QString::fromLatin1(standardInterfaces) + childrenXml(children) + QStringLiteral("</node>\n");
    return xml;
}

// For a path with no interface of its own: it lets a client browse on to the children.
QString BusIntrospection::nodeXml(const QStringList& children)
{
    return QString::fromLatin1(header) + QStringLiteral("<node>\n") + QString::fromLatin1(standardInterfaces)
        + childrenXml(children) + QStringLiteral("</node>\n");
}

} // namespace qv
