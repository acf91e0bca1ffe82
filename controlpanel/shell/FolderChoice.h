#pragma once

#include "archiveutils/FolderRefusal.h"

#include <QString>

class QWidget;

namespace qv {

class HistoryRef;

// A folder the person chose for the archive's stores or its backups, handed to the engine: where
// the engine refuses it, the person is told plainly why and which folder is in effect, so that no
// one believes the stores or backups go where they typed.
class FolderChoice
{
public:
    // Sets the folder as the history's StorePath or BackupPath. False, the person told, when the
    // engine refused it (the folder in effect is then read back for the message); any other failure
    // is thrown on, as AutomationError.
    static bool set(const HistoryRef& history, FolderRefusal::Folder folder, const QString& typed, QWidget* parent);
    // Judges the typed folder in the panel as the engine judges it, the other folder of the pair
    // being otherFolder, before the panel asks the person anything about it or makes it: true, the
    // person told once (the folder, why, and inEffect, the folder that stays), when it is refused.
    static bool refused(FolderRefusal::Folder folder, const QString& typed, const QString& otherFolder,
        const QString& inEffect, QWidget* parent);
    // The folder in effect: the history's StorePath or BackupPath.
    static QString inEffect(const HistoryRef& history, FolderRefusal::Folder folder);

    // What the person is told of a refusal: "The backup folder "<typed>" cannot be used: <reason>."
    // and, below, the folder in effect ("The backup folder in use is ..." or, for no backup folder,
    // that the stores are not backed up; for no store folder, that none is set yet).
    static QString refusalText(const FolderRefusal& refusal, const QString& typed, const QString& inEffect);
    // Tells it in a message box, after a lead line when one is given.
    static void tell(const FolderRefusal& refusal, const QString& typed, const QString& inEffect, QWidget* parent,
        const QString& lead = QString());
};

} // namespace qv
