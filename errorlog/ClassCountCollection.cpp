/*
 * Holds shared class counts by name; a failed lookup throws from Item but gives null from find,
 * which lets a caller test for absence.
 */
#include "errorlog/ClassCountCollection.h"

#include "platform/automation/AutomationError.h"

namespace qv {

ObjectHandle ClassCountCollection::Item(const QVariant& index)
{
    const std::shared_ptr<ClassCount>* found = m_counts.find(index);
    if (!found)
        throw AutomationError::invalidCall();
    return ObjectHandle(*found);
}

std::shared_ptr<ClassCount> ClassCountCollection::find(const QString& className) const
{
    const std::shared_ptr<ClassCount>* found = m_counts.find(className);
    return found ? *found : nullptr;
}

void ClassCountCollection::add(const std::shared_ptr<ClassCount>& classCount)
{
    // The key is the name at this moment, so setName must come before add.
    m_counts.add(classCount, classCount->name());
}

void ClassCountCollection::remove(const QString& className)
{
    m_counts.remove(className);
}

} // namespace qv
