#pragma once

#include <QVariant>

#include <memory>

namespace qv::outlook {
class Item;
}

namespace qv {

// Carries an item of the mail client's object model in a variant, so that the engine's automation
// members can take items as their arguments. The object model lives in the engine's own process:
// such a value is passed between engine objects only, never over the bus.
class OutlookItemVariant
{
public:
    static QVariant wrap(const std::shared_ptr<outlook::Item>& item);
    // The item the value holds; nullptr for Empty, Null and Nothing. Any other value is a type
    // mismatch (AutomationError 13).
    static std::shared_ptr<outlook::Item> unwrap(const QVariant& value);
};

} // namespace qv
