#pragma once

#include <QList>

#include <memory>

namespace qv::outlook {

class Explorer;
class Folder;

// The application's open explorer windows.
class Explorers : public std::enable_shared_from_this<Explorers>
{
public:
    int count() const { return int(m_explorers.size()); }
    // 1-based.
    std::shared_ptr<Explorer> item(int index) const;
    // A new explorer on the folder; it is listed until it closes. displayMode is accepted as the
    // mail client takes it (0 normal); the window shows on display().
    std::shared_ptr<Explorer> add(const std::shared_ptr<Folder>& folder, int displayMode = 0);
    void closeAll();

private:
    friend class Application;
    friend class Explorer;
    Explorers() = default;
    void forget(const Explorer* explorer);

    QList<std::shared_ptr<Explorer>> m_explorers;
};

} // namespace qv::outlook
