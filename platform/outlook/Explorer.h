#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace qv::outlook {

class Explorers;
class Folder;

// A window that browses the session's folders. The mail client's events are signals here:
// FolderSwitch is folderSwitch() (the current folder changed) and Close is closing() (emitted
// before the window goes away; the explorer then leaves the application's Explorers). A shown
// window keeps its explorer, as the mail client keeps its windows: releasing the application that
// opened it leaves it open until the user closes it.
class Explorer : public QObject, public std::enable_shared_from_this<Explorer>
{
    Q_OBJECT

public:
    ~Explorer() override;

    std::shared_ptr<Folder> currentFolder() const { return m_folder; }
    void setCurrentFolder(const std::shared_ptr<Folder>& folder);
    // Shows the window (a folder tree) when the program has widgets.
    void display();
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void folderSwitch();
    void closing();

private:
    friend class Explorers;
    Explorer(const std::shared_ptr<Folder>& folder, const std::weak_ptr<Explorers>& owner);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<Folder> m_folder;
    std::weak_ptr<Explorers> m_owner;
    QPointer<QWidget> m_window;
    bool m_closed = false;
};

} // namespace qv::outlook
