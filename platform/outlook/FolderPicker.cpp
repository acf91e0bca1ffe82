#include "platform/outlook/FolderPicker.h"

#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/desktop/UnansweredPrompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QQueue>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::outlook {

namespace {

    QQueue<QString>& answers()
    {
        static QQueue<QString> queue;
        return queue;
    }

    void addChildren(
        QTreeWidgetItem* row, const std::shared_ptr<Folder>& folder, const QString& selectEntryID, QTreeWidget* tree)
    {
        row->setText(0, folder->name());
        row->setData(0, Qt::UserRole, folder->storeID());
        row->setData(0, Qt::UserRole + 1, folder->entryID());
        if (folder->entryID() == selectEntryID)
            tree->setCurrentItem(row);
        const auto children = folder->folders();
        for (int i = 1; i <= children->count(); ++i)
            addChildren(new QTreeWidgetItem(row), children->item(i), selectEntryID, tree);
    }

} // namespace

void FolderPicker::queueAnswer(const QString& folderPath)
{
    answers().enqueue(folderPath);
}

void FolderPicker::clearAnswers()
{
    answers().clear();
}

std::shared_ptr<Folder> FolderPicker::folderAtPath(NameSpace& session, const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return nullptr;
    auto folder = session.folders()->item(pieces.first());
    for (int i = 1; folder && i < pieces.size(); ++i)
        folder = folder->folders()->item(pieces.at(i));
    return folder;
}

void FolderPicker::fillTree(QTreeWidget* tree, NameSpace& session, const QString& selectEntryID)
{
    tree->clear();
    const auto roots = session.folders();
    for (int i = 1; i <= roots->count(); ++i)
        addChildren(new QTreeWidgetItem(tree), roots->item(i), selectEntryID, tree);
    tree->expandToDepth(0);
}

std::shared_ptr<Folder> FolderPicker::folderOf(NameSpace& session, const QTreeWidgetItem* row)
{
    if (!row)
        return nullptr;
    const QString storeID = row->data(0, Qt::UserRole).toString();
    const QString entryID = row->data(0, Qt::UserRole + 1).toString();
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
    if (!answers().isEmpty()) {
        const QString answer = answers().dequeue();
        return answer.isEmpty() ? nullptr : folderAtPath(*session, answer);
    }
    const QString title = QStringLiteral("Select Folder");
    if (UnansweredPrompts::isHeadless()) {
        UnansweredPrompts::report(QStringLiteral("folder picker \"%1\"").arg(title));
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
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return folderOf(*session, tree->currentItem());
}

} // namespace qv::outlook
