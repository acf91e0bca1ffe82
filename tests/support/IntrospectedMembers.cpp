/*
 * Collects member names from introspection XML in one forward pass. Two variables carry the
 * context: whether the interface element met last is the wanted one, and which of its methods was
 * opened last, since a Changes annotation is credited to that method.
 */
#include "tests/support/IntrospectedMembers.h"

#include <QXmlStreamReader>

namespace qv {

IntrospectedMembers IntrospectedMembers::of(const QString& xml, const QString& interfaceName)
{
    IntrospectedMembers members;
    QXmlStreamReader reader(xml);
    bool own = false;
    QString method;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.attributes().value(QStringLiteral("name")).toString();
        if (reader.name() == QStringLiteral("interface"))
            own = name == interfaceName;
        else if (own && reader.name() == QStringLiteral("method"))
            method = name;
        if (own && reader.name() == QStringLiteral("method") && !members.methods.contains(name))
            members.methods.append(name);
        else if (own && reader.name() == QStringLiteral("annotation")
            && name == QStringLiteral("org.qv.Automation1.Changes") && !members.changing.contains(method))
            members.changing.append(method);
        else if (own && reader.name() == QStringLiteral("property") && !members.properties.contains(name))
            members.properties.append(name);
    }
    // Malformed XML ends the loop at the error, and the names gathered up to there stay in the
    // lists, so check this flag before relying on them.
    members.parsed = !reader.hasError();
    return members;
}

} // namespace qv
