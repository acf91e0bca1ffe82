/*
 * Keeps a current folder and, on request, shows it in a folder tree window. Choosing a folder in
 * the tree goes through setCurrentFolder(), which announces it with folderSwitch(). Closing the
 * window and calling close() end in the same place: the explorer is marked closed, signals
 * closing() and is forgotten by its owner. A closed explorer cannot be shown again.
 */
#include "platform/outlook/Explorer.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Explorers.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/FolderPicker.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/WindowRelease.h"

#include <QApplication>
#include <QEvent>
#include <QTreeWidget>

namespace qv::outlook {

Explorer::Explorer(const std::shared_ptr<Folder>& folder, const std::weak_ptr<Explorers>& owner)
    : m_folder(folder)
    , m_owner(owner)
{
}

Explorer::~Explorer()
{
    windowrelease::dropWindow(m_window, this);
}

void Explorer::setCurrentFolder(const std::shared_ptr<Folder>& folder)
{
    if (m_closed)
        throw Error(QStringLiteral("The explorer is closed"));
    if (!folder)
        throw Error(QStringLiteral("An explorer needs a folder"));
    m_folder = folder;
    Q_EMIT folderSwitch();
}

void Explorer::display()
{
    if (m_closed)
        throw Error(QStringLiteral("The explorer is closed"));
    // A second call leaves the open window as it is, and without a QApplication no widget can be
    // made, so the explorer works on without a window.
    if (m_window || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const auto application = m_folder->store()->application().lock();
    if (!application)
        return;
    auto* tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("explorerFolderTree"));
    tree->setAttribute(Qt::WA_DeleteOnClose);
    tree->setHeaderHidden(true);
    tree->setWindowTitle(m_folder->folderPath());
    // Filled before the signal is connected, so a change of the current item during filling does
    // not count as a folder switch.
    FolderPicker::fillTree(tree, *application->session(), m_folder->entryID());
    // The window must not keep the application (and so its store files) alive.
    const std::weak_ptr<Application> weakApplication = application;
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, weakApplication](QTreeWidgetItem* current) {
        const auto owner = weakApplication.lock();
        // The current item is null when the tree loses its last one. After quit(), session() would
        // throw, so that is ruled out first.
        if (!current || m_closed || !owner || owner->hasQuit())
            return;
        const auto folder = FolderPicker::folderOf(*owner->session(), current);
        if (folder)
            setCurrentFolder(folder);
    });
    // The window holds its explorer until it is gone, whoever else lets go of it.
    connect(tree, &QObject::destroyed, tree, [keep = shared_from_this()] {});
    // Lets eventFilter() see the window's Close event and turn it into close().
    tree->installEventFilter(this);
    m_window = tree;
    tree->resize(360, 480);
    tree->show();
}

bool Explorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_closed) {
        // The window deletes itself once closed; drop our pointer first.
        m_window = nullptr;
        close();
    }
    return QObject::eventFilter(watched, event);
}

void Explorer::close()
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls close() again returns at once.
    m_closed = true;
    Q_EMIT closing();
    windowrelease::dropWindow(m_window, this);
    // The owner is held weakly and may already be gone; then there is no list to leave.
    if (auto owner = m_owner.lock())
        owner->forget(this);
}

} // namespace qv::outlook
