#pragma once

#include "interfaces/StowletSettings.h"

#include <QString>
#include <QtGlobal>

namespace qv {

// Values the engine reads once per process from its configuration section "Componants.Stowlet":
// the user-property names of an item's identity and of an archived copy's modification stamp, the
// date pattern of both, and the last year an item date may have. The connector that creates the
// root fills them; every engine class reads them here. Later changes of those keys take effect
// only in a new server process.
class EngineProcessValues
{
public:
    static constexpr qint16 defaultYearBound = StowletSettings::defaultWorldEnds;

    // ".Strings.StowletID"; empty until set.
    static QString identityPropertyName();
    static void setIdentityPropertyName(const QString& name);
    // The property beside the identity that names the item the identity was formed for (its entry
    // identifier then): a copy of that item carries both, so a copy is told from its original.
    // The identity name followed by "Source"; empty while the identity name is.
    static QString identitySourcePropertyName();
    // The property of an imported copy that records the import and the item it was made of
    // (FilingContext::importMark): the identity name followed by "Import"; empty while the identity name is.
    static QString importMarkPropertyName();
    // ".Strings.StowletModStamp"; empty until set.
    static QString modStampPropertyName();
    static void setModStampPropertyName(const QString& name);
    // The property beside an archived copy's modification stamp that holds the digest of its
    // source's content as copied (CopyContent): the stamp's name followed by "Digest"; empty while
    // the stamp's name is.
    static QString contentDigestPropertyName();
    // ".Strings.ModStampFormat"; empty until set.
    static QString modStampFormat();
    static void setModStampFormat(const QString& pattern);
    // ".WorldEnds": item dates must lie in an earlier year.
    static qint16 yearBound();
    static void setYearBound(qint16 year);

    // Back to the values of a process that has read nothing yet.
    static void reset();
};

} // namespace qv
