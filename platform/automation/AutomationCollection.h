#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/runtime/KeyedCollection.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace qv {

// A collection of values for clients, as the system's collections behave: elements in the order
// they were added, each optionally under a text key compared without regard to letter case.
// Clients see it as "Collection": Count; Item (the default member) by 1-based position (a
// number) or by key (a text, even one that reads as a number); Items hands every element over in
// one call, so that another process enumerates the collection at once.
//
// The owner fills it through the C++ members. Values are variants: object references
// (ObjectHandle) for collections that cross processes, or any value kept inside this process.
//
// A position or key that names no element fails as such collections fail: error 9 "Subscript out
// of range" for a position, 5 "Invalid procedure call or argument" for a key; adding under a key
// already present fails with error 457.
class AutomationCollection : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Item")
    Q_PROPERTY(int Count READ Count)
public:
    static constexpr qint32 SubscriptOutOfRange = 9;
    static constexpr qint32 KeyAlreadyPresent = 457;

    explicit AutomationCollection(Qt::CaseSensitivity keySensitivity = Qt::CaseInsensitive);
    static std::shared_ptr<AutomationCollection> make() { return std::make_shared<AutomationCollection>(); }

    int Count() const { return int(m_elements.count()); }
    Q_INVOKABLE QVariant Item(const QVariant& index) const;
    Q_INVOKABLE QVariantList Items() const { return m_elements.values(); }

    // Adds the value at the end, or before or after the element that an anchor names (a position
    // or a key), under the key when one is given. Throws AutomationError when the key is taken or
    // the anchor names no element; nothing is added then.
    void add(const QVariant& value, const QString& key = QString(), const QVariant& before = QVariant(),
        const QVariant& after = QVariant());
    void add(const ObjectHandle& object, const QString& key = QString()) { add(toVariant(object), key); }
    // Removes the element at the position or under the key; throws AutomationError as Item does.
    void remove(const QVariant& index);
    void clear() { m_elements.clear(); }

    bool contains(const QString& key) const { return m_elements.contains(key); }
    // The element at the position or under the key, or an invalid variant when there is none.
    QVariant find(const QVariant& index) const;
    QList<QVariant> values() const { return m_elements.values(); }
    // The elements that are objects of this process of the given class, in order.
    template <typename T> QList<std::shared_ptr<T>> objectsAs() const
    {
        QList<std::shared_ptr<T>> out;
        for (const QVariant& value : m_elements.values()) {
            if (value.canConvert<ObjectHandle>()) {
                if (auto object = value.value<ObjectHandle>().localAs<T>())
                    out.append(std::move(object));
            }
        }
        return out;
    }

private:
    qsizetype positionOrThrow(const QVariant& index) const;

    KeyedCollection<QVariant> m_elements;
};

} // namespace qv
