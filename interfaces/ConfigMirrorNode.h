#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace qv {

// One entry of a client's mirror of the shared configuration tree (ConfigMirror): the entry's
// fields as the server last reported them. A node is shared by every ConfigEntryRef to its entry;
// inMirror tells whether it is part of the mirrored tree now, so that its fields are current
// whenever the mirror is. A node does not keep the server's entry alive.
struct ConfigMirrorNode
{
    quint64 id = 0;
    bool inMirror = false;
    QString name;
    QString contentType;
    QVariant content;
    qint16 index = 0;
    quint64 parentId = 0; // the Parent link; 0 for none
    bool echo = false;
    bool readOnly = false; // the store refuses every change of its content
    bool hasList = false; // the entry has a child list (it may be empty)
    QList<std::shared_ptr<ConfigMirrorNode>> children;
    QList<quint64> childIds;
    QStringList keys; // the child list's keys, which may differ from the children's names for a moment
    // Case-folded key -> 0-based position, made at the first look-up by key: a whole tree comes
    // in without one for each list.
    mutable QHash<QString, qsizetype> positions;
    mutable bool positionsMade = false;
    ObjectHandle handle; // the entry in the server, once a call needed it
    // The entry left the tree and has ended in the server: it reads as torn down (name, type and
    // number kept; no content, parent or children), as it was when it went.
    bool ended = false;
};

} // namespace qv
