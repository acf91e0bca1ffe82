#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace qv::outlook {

class Inspectors;
class Item;

// An open item window: a read-only view of the item (subject, recipients, text, attachments)
// when the program has widgets. close() saves or drops the item's pending changes; closing the
// window by hand drops them.
class Inspector : public QObject
{
    Q_OBJECT

public:
    // Save modes of close(): 0 saves pending changes, 1 drops them, 2 (ask) saves as well,
    // since there is no one to ask.
    static constexpr int Save = 0, Discard = 1, PromptForSave = 2;

    ~Inspector() override;

    std::shared_ptr<Item> currentItem() const { return m_item; }
    void close(int saveMode);
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void closing();

private:
    friend class Inspectors;
    Inspector(const std::shared_ptr<Item>& item, const std::weak_ptr<Inspectors>& owner);
    void show();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<Item> m_item;
    std::weak_ptr<Inspectors> m_owner;
    QPointer<QWidget> m_window;
    bool m_closed = false;
};

} // namespace qv::outlook
