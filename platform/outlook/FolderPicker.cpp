/*
 * Lays the session's folders out as a tree and turns a chosen row back into a folder. fillTree()
 * and its recursive helper store two identifiers in each row, and folderOf() looks the folder up
 * by them afterwards, so the rows hold no Folder objects. pick() puts the tree in a dialog; a
 * queued answer works on that same dialog, selecting a row and accepting it, and so leaves by the
 * same way as a user's choice.
 */
#include "platform/outlook/FolderPicker.h"

#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/UnansweredPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::outlook {

namespace {

    void addChildren(
        QTreeWidgetItem* row, const std::shared_ptr<Folder>& folder, const QString& selectEntryID, QTreeWidget* tree)
    {
        row->setText(0, folder->name());
        // folderOf() reads the store from this role and the folder from the next one, so change
        // both places together.
        row->setData(0, Qt::UserRole, folder->storeID());
        row->setData(0, Qt::UserRole + 1, folder->entryID());
        if (folder->entryID() == selectEntryID)
            tree->setCurrentItem(row);
        const auto children = folder->folders();
        // Positions are 1-based. The new row hangs under its parent before the call fills it, as
        // setCurrentItem() needs a row that is already in the tree.
        for (int i = 1; i <= children->count(); ++i)
            addChildren(new QTreeWidgetItem(row), children->item(i), selectEntryID, tree);
    }

    // The row of a folder path ("\\\\Store\\Folder"), its pieces matched as the mail client matches
    // folder names, ignoring letter case; nullptr when there is none.
    QTreeWidgetItem* rowAtPath(const QTreeWidget& tree, const QString& path)
    {
        QTreeWidgetItem* row = nullptr;
        // The leading backslashes give empty pieces, which are skipped: \\Mail\Work becomes Mail,
        // then Work. An empty path has no pieces and leaves row null.
        for (const QString& piece : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            const int count = row ? row->childCount() : tree.topLevelItemCount();
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* candidate = row ? row->child(i) : tree.topLevelItem(i);
                if (candidate->text(0).compare(piece, Qt::CaseInsensitive) == 0)
                    next = candidate;
            }
            if (!next)
                return nullptr;
            row = next;
        }
        return row;
    }

} // namespace

void FolderPicker::queueAnswer(const QString& folderPath)
{
    // The path is captured by copy because the answer runs later, on a dialog shown after this
    // call. If that dialog has no tree of this object name, or no such row, it is rejected.
    ModalDialog::queueAnswer([folderPath](QDialog& dialog) {
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("pickFolderTree"));
        QTreeWidgetItem* row = tree ? rowAtPath(*tree, folderPath) : nullptr;
        if (!row) {
            dialog.reject();
            return;
        }
        tree->setCurrentItem(row);
        dialog.accept();
    });
}

void FolderPicker::fillTree(QTreeWidget* tree, NameSpace& session, const QString& selectEntryID)
{
    tree->clear();
    const auto roots = session.folders();
    for (int i = 1; i <= roots->count(); ++i)
        addChildren(new QTreeWidgetItem(tree), roots->item(i), selectEntryID, tree);
    // Opens only the top rows, so each store shows its first level of folders.
    tree->expandToDepth(0);
}

std::shared_ptr<Folder> FolderPicker::folderOf(NameSpace& session, const QTreeWidgetItem* row)
{
    if (!row)
        return nullptr;
    const QString storeID = row->data(0, Qt::UserRole).toString();
    const QString entryID = row->data(0, Qt::UserRole + 1).toString();
    // The folder may have gone since the tree was filled; a store or entry that is not found gives
    // nullptr.
    for (const auto& store : session.stores()) {
        if (store->storeID() != storeID)
            continue;
        QSqlQuery query = store->exec(QStringLiteral("SELECT id FROM folders WHERE entry_id = ?"), { entryID });
        if (query.next())
            return Folder::create(store, query.value(0).toLongLong());
    }
    return nullptr;
}

std::shared_ptr<Folder> FolderPicker::pick(const std::shared_ptr<NameSpace>& session)
{
    const QString title = QStringLiteral("Select Folder");
    // A process with no widgets at all cannot even lay the picker out.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        UnansweredPrompts::report(QStringLiteral("dialog \"%1\"").arg(title));
        return nullptr;
    }
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("pickFolderDialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("pickFolderTree"));
    tree->setHeaderHidden(true);
    fillTree(tree, *session);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.resize(360, 480);
    if (ModalDialog::exec(dialog) != QDialog::Accepted)
        return nullptr;
    // With OK pressed and no row current this gives nullptr, the same as Cancel.
    return folderOf(*session, tree->currentItem());
}

} // namespace qv::outlook
