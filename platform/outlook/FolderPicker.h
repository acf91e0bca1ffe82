#pragma once

#include <QString>

#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace qv::outlook {

class Folder;
class NameSpace;

// The modal folder picker behind NameSpace::pickFolder, shown through ModalDialog like every modal
// window the programs lay out. Tests queue its answers in the desktop layer's one queue of dialog
// answers, in order with the other dialogs': a folder path ("\\Store\Folder") picks that folder,
// an empty text or a path with no folder cancels. With no queued answer in a headless run, the
// picker cancels and the prompt is reported as unanswered (UnansweredPrompts); it never blocks.
class FolderPicker
{
public:
    static std::shared_ptr<Folder> pick(const std::shared_ptr<NameSpace>& session);
    static void queueAnswer(const QString& folderPath);

    // Shared with the explorer window: a tree of every folder of the session, each row carrying
    // its folder's store and entry identifiers; the row of selectEntryID becomes current.
    static void fillTree(QTreeWidget* tree, NameSpace& session, const QString& selectEntryID = {});
    static std::shared_ptr<Folder> folderOf(NameSpace& session, const QTreeWidgetItem* row);
};

} // namespace qv::outlook
