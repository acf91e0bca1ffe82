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
    // The methods that say they change what the object serves (annotation
    // org.qv.Automation1.Changes); the others only read.
    QStringList changing;
    // False when the document does not parse.
    bool parsed = true;

    static IntrospectedMembers of(const QString& xml, const QString& interfaceName);
};

} // namespace qv
