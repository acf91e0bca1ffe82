#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <memory>
#include <optional>

namespace qv::outlook {
class Item;
}

namespace qv {

// The span of time by which the archive files one item, as a plain value: First, Last (0 while
// the span has no end) and NoEndDate. read() takes them from the item by the date rule of its type
// (ItemKinds): received time for mail, post and meeting items, creation time (and last
// modification for contacts) for most others, their own times or their series for tasks and
// appointments. An item of another type changes nothing.
//
// The filing works an item's span out once with of() and hands the value down the archive's
// levels; FileDate is the automation object around it.
struct FileSpan
{
    AutomationDate first;
    AutomationDate last;
    bool noEndDate = false;

    // Applies the rule of the item's type; throws on a failed read, leaving the fields written so
    // far.
    void read(const std::shared_ptr<outlook::Item>& item);
    // First after the zero date and in a year before the process's year bound
    // (EngineProcessValues::yearBound).
    bool isUsable() const;
    // Whether [first, last] (open at its end while noEndDate) shares an instant with [from, to].
    bool hitTest(AutomationDate from, AutomationDate to) const;
    bool hitTest(AutomationDate date) const { return hitTest(date, date); }

    // The item's usable span; none when it has none or its dates could not be read. A failed read
    // is logged as FileDate.SetScope logs it (component "Stowlet", module "FileDate").
    static std::optional<FileSpan> of(const std::shared_ptr<outlook::Item>& item);
    // The same without a log line.
    static std::optional<FileSpan> quietlyOf(const std::shared_ptr<outlook::Item>& item);

    // One item's span for the whole of its filing (below).
    class Once;

private:
    // Throws on a missing item or a failed read.
    static std::optional<FileSpan> usableOf(const std::shared_ptr<outlook::Item>& item);
};

// One item's span for the whole of its filing: worked out (and a failure logged) on first
// use only, so that the find, add and import steps and the levels below them share it.
class FileSpan::Once
{
public:
    explicit Once(std::shared_ptr<outlook::Item> item)
        : m_item(std::move(item))
    {
    }
    const std::optional<FileSpan>& get();

private:
    std::shared_ptr<outlook::Item> m_item;
    std::optional<std::optional<FileSpan>> m_span;
};

} // namespace qv
