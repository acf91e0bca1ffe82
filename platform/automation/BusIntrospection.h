#pragma once

#include <QString>
#include <QStringList>

struct QMetaObject;

namespace qv {

// The introspection data of the paths a process serves: an object's class as the interface
// org.qv.Automation.<Class> (its methods with their arguments, properties and events), the
// layer's own interfaces, and the child nodes below a path.
class BusIntrospection
{
public:
    static QString objectXml(const QMetaObject* metaObject, const QString& className, const QStringList& children = {});
    static QString endpointXml(const QStringList& children);
    static QString nodeXml(const QStringList& children);
    static QString interfaceName(const QString& className);
};

} // namespace qv
