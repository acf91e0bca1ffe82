#pragma once

#include "platform/automation/AutomationObject.h"
#include "config/ConfigChildList.h"

#include <memory>

namespace qv {

// The automation face of an entry's child list (ConfigEntries, dbList): the live list itself,
// not a copy, so it shows the children as they are at each call. Item is the default member;
// Items gives every child at once, so that another process walks the list in one call.
class ConfigEntryList : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Item")
    Q_PROPERTY(int Count READ Count)
public:
    explicit ConfigEntryList(std::shared_ptr<ConfigChildList> list);

    int Count() const;
    // The child at a 1-based position or under a key (letter case ignored); Nothing when none.
    Q_INVOKABLE qv::ObjectHandle Item(const QVariant& indexOrKey) const;
    Q_INVOKABLE QVariantList Items() const;

    const std::shared_ptr<ConfigChildList>& list() const { return m_list; }

private:
    std::shared_ptr<ConfigChildList> m_list;
};

} // namespace qv
