#pragma once

#include <QList>

#include <memory>

namespace qv::outlook {

class Inspector;
class Item;

// The application's open item windows.
class Inspectors : public std::enable_shared_from_this<Inspectors>
{
public:
    int count() const { return int(m_inspectors.size()); }
    // 1-based.
    std::shared_ptr<Inspector> item(int index) const;
    // Opens an inspector on the item (Item::display); an item already open keeps its inspector.
    std::shared_ptr<Inspector> open(const std::shared_ptr<Item>& item);
    // Closes every inspector, dropping unsaved changes.
    void closeAll();

private:
    friend class Application;
    friend class Inspector;
    Inspectors() = default;
    void forget(const Inspector* inspector);

    QList<std::shared_ptr<Inspector>> m_inspectors;
};

} // namespace qv::outlook
