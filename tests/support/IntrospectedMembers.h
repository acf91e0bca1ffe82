#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// The methods and properties that an introspection document lists for one interface, in its
// order, each name once (overloads share one name).
struct IntrospectedMembers
{
    QStringList methods;
    QStringList properties;
    // False when the document does not parse.
    bool parsed = true;

    static IntrospectedMembers of(const QString& xml, const QString& interfaceName);
};

} // namespace qv
