#pragma once

#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qv::test {

// The mail client's profile of the scenarios, made and changed in this process while the engine
// does not hold it in a run: items of every kind over the three years before now, the default
// folders' paths, and edits of chosen items.
class ScenarioProfile
{
public:
    // A size from the environment (for longer runs by hand), else the given one.
    static int sizeFromEnvironment(const char* variable, int fallback);

    // Fills the profile; answers the number of items made.
    static int build(int itemsPerKind);
    // The full paths of the default folders, by folder number.
    static QMap<int, QString> defaultFolderPaths(const QList<int>& folderTypes);
    // Writes a new body into the items of the watched default folders (and the Inbox's sub-folders)
    // whose key (ScenarioArchive::keyOf) is given; answers how many were changed.
    static int edit(const QList<int>& folderTypes, const QSet<QString>& keys, const QString& body);
    // A mail folder that no agent watches, "Imported" at the mailbox's top, with `count` mails
    // received over three years; answers its path and the keys of its items.
    static QPair<QString, QStringList> makeImportFolder(int count);
    // A recurring appointment and a recurring task, both without an end, whose series begin two
    // years before now, so that each spans three years; answers their keys.
    static QStringList addOpenSeries();
};

} // namespace qv::test
