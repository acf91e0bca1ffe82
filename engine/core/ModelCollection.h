#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/runtime/KeyedCollection.h"

#include <QList>
#include <memory>

namespace qv {

// A keyed collection of the stores below an agent store, as the agent store holds it and as
// clients see it: the live collection, not a copy. Keys are the decimal text of each store's
// number (ModelKey), compared exactly. Item (the default member) takes a 1-based position
// when given a number and a key when given a text; Items hands every object over in one call, so
// that another process walks the collection at once.
class ModelCollection : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Item")
    Q_PROPERTY(int Count READ Count)
public:
    ModelCollection();

    int Count() const { return int(m_objects.count()); }
    // Nothing when there is no object at that position or under that key.
    Q_INVOKABLE qv::ObjectHandle Item(const QVariant& indexOrKey) const;
    Q_INVOKABLE QVariantList Items() const;

    // False, with nothing added, when the key is taken.
    bool add(const std::shared_ptr<AutomationObject>& object, const QString& key);
    bool remove(const QString& key) { return m_objects.remove(key); }
    bool contains(const QString& key) const { return m_objects.contains(key); }
    std::shared_ptr<AutomationObject> find(const QString& key) const;
    void clear() { m_objects.clear(); }

    // The objects of one kind, in collection order.
    template <typename T> QList<std::shared_ptr<T>> values() const
    {
        QList<std::shared_ptr<T>> out;
        for (const std::shared_ptr<AutomationObject>& object : m_objects.values()) {
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                out.append(std::move(typed));
        }
        return out;
    }

private:
    KeyedCollection<std::shared_ptr<AutomationObject>> m_objects { Qt::CaseSensitive };
};

} // namespace qv
