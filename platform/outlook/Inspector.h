#pragma once

#include <QObject>

#include <memory>

namespace qv::outlook {

class Inspectors;
class Item;

// An open item window. It has no on-screen form of its own; it holds the item being edited and
// saves or drops its changes when closed.
class Inspector : public QObject
{
    Q_OBJECT

public:
    // Save modes of close(): 0 saves pending changes, 1 drops them, 2 (ask) saves as well,
    // since there is no one to ask.
    static constexpr int Save = 0, Discard = 1, PromptForSave = 2;

    std::shared_ptr<Item> currentItem() const { return m_item; }
    void close(int saveMode);
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void closing();

private:
    friend class Inspectors;
    Inspector(const std::shared_ptr<Item>& item, const std::weak_ptr<Inspectors>& owner);

    std::shared_ptr<Item> m_item;
    std::weak_ptr<Inspectors> m_owner;
    bool m_closed = false;
};

} // namespace qv::outlook
