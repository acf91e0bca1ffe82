#pragma once

#include <QString>

#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace qv::outlook {

class Folder;
class NameSpace;

// The modal folder picker behind NameSpace::pickFolder. Tests (and any headless run) queue the
// answers: a folder path ("\\Store\Folder") picks that folder, an empty text cancels. With no
// queued answer in a headless run, the picker cancels and reports the prompt as unanswered
// (UnansweredPrompts), as every other dialog does; it never blocks.
class FolderPicker
{
public:
    static std::shared_ptr<Folder> pick(const std::shared_ptr<NameSpace>& session);
    static void queueAnswer(const QString& folderPath);
    static void clearAnswers();

    // Shared with the explorer window: a tree of every folder of the session, each row carrying
    // its folder's store and entry identifiers; the row of selectEntryID becomes current.
    static void fillTree(QTreeWidget* tree, NameSpace& session, const QString& selectEntryID = {});
    static std::shared_ptr<Folder> folderOf(NameSpace& session, const QTreeWidgetItem* row);
    static std::shared_ptr<Folder> folderAtPath(NameSpace& session, const QString& path);
};

} // namespace qv::outlook
