#pragma once

#include "platform/automation/AutomationObject.h"
#include "errorlog/ClassCount.h"
#include "platform/runtime/KeyedCollection.h"

#include <memory>

namespace qv {

// The error log's ClassCounts: one ClassCount per registered class, in the order of first
// registration, reached by class name (any letter case) or by position from 1.
class ClassCountCollection : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Item")
    Q_PROPERTY(int Count READ count)

public:
    ClassCountCollection() = default;

    int count() const { return int(m_counts.count()); }
    // The ClassCount under a class name or at a position; an invalid call when there is none.
    Q_INVOKABLE qv::ObjectHandle Item(const QVariant& index);

    std::shared_ptr<ClassCount> find(const QString& className) const;
    void add(const std::shared_ptr<ClassCount>& classCount);
    void remove(const QString& className);
    void clear() { m_counts.clear(); }
    QList<std::shared_ptr<ClassCount>> values() const { return m_counts.values(); }

private:
    KeyedCollection<std::shared_ptr<ClassCount>> m_counts { Qt::CaseInsensitive };
};

} // namespace qv
