/*
 * Holds automation objects under text keys and gives them out as handles to automation callers and
 * as shared pointers to engine code. Both kinds of lookup read the same list, so they agree on
 * what is held. The static helpers work on text alone and touch no held object.
 */
#include "engine/history/ModelCollection.h"

#include "platform/automation/AutomationError.h"

namespace qv {

ModelCollection::ModelCollection()
{
    setClassName(QStringLiteral("Collection"));
}

ObjectHandle ModelCollection::Item(const QVariant& indexOrKey) const
{
    const std::shared_ptr<AutomationObject>* object = m_objects.find(indexOrKey);
    return object ? (*object)->handle() : ObjectHandle();
}

QVariantList ModelCollection::Items() const
{
    QVariantList out;
    for (const std::shared_ptr<AutomationObject>& object : m_objects.values())
        out.append(toVariant(object->handle()));
    return out;
}

bool ModelCollection::add(const std::shared_ptr<AutomationObject>& object, const QString& key)
{
    // Refusing a null object here is what lets Item() and Items() call handle() on an added entry
    // without a check of their own.
    return object && !key.isEmpty() && m_objects.add(object, key);
}

std::shared_ptr<AutomationObject> ModelCollection::find(const QString& key) const
{
    const std::shared_ptr<AutomationObject>* object = m_objects.find(key);
    return object ? *object : nullptr;
}

qint16 ModelCollection::indexOfReference(const QString& reference)
{
    if (reference.isEmpty())
        throw AutomationError::invalidCall();
    // "A.Periods.12" gives 12 and "A.7b" gives 7, while "A.b7" starts with no digit and gives 0.
    const QString segment = reference.section(QLatin1Char('.'), -1).trimmed();
    qsizetype digits = 0;
    while (digits < segment.size() && segment.at(digits) >= QLatin1Char('0') && segment.at(digits) <= QLatin1Char('9'))
        ++digits;
    if (digits == 0)
        return 0;
    bool ok = false;
    const qlonglong number = segment.left(digits).toLongLong(&ok);
    if (!ok || number > 32767)
        throw AutomationError::overflow();
    return qint16(number);
}

bool ModelCollection::isKeyText(const QString& text)
{
    if (text.isEmpty() || text.size() > 5 || text.at(0) == QLatin1Char('0'))
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace qv
