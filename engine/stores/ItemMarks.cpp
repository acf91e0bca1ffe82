/*
 * Forms, stores, reads back and removes the marks that tie an item to its archived copies, keeping
 * no state between calls. Readers and writers alike reach the properties through propertiesOf, so
 * a mark is looked for in the same collection it was put in. The write functions change only the
 * item at hand, and a save such as saveIdentity or saveModStamp must follow. Category marks travel
 * as text: withCategory adds one to a list, and categoryMarkOn later picks it out of a copy's
 * names.
 */
#include "engine/stores/ItemMarks.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/ItemKind.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/NumberText.h"

#include <QStringList>

#include <algorithm>

namespace qv {

std::optional<QString> ItemMarks::identity(const QString& subject, AutomationDate creationTime, const QString& pattern)
{
    if (subject.size() >= maxSubjectUnits)
        return std::nullopt;
    const QString time = DatePattern::format(creationTime, pattern);
    if (time.isEmpty())
        return std::nullopt;
    qint32 sum = 0;
    // Units from 0x8000 up count as negative: "AB" gives 65 + 66 = 131, a lone 0xFFFF gives -1.
    // With at most 32766 units the sum stays within about 1.07 thousand million either way, so 32
    // bits cannot overflow.
    for (const QChar unit : subject)
        sum += qint16(unit.unicode());
    return time + QString::number(sum);
}

std::optional<QString> ItemMarks::identityOf(outlook::Item& item)
{
    const std::optional<AutomationDate> created = AutomationDateTime::fromDateTime(item.creationTime());
    if (!created)
        return std::nullopt;
    return identity(item.subject(), *created, EngineProcessValues::modStampFormat());
}

std::optional<double> ItemMarks::modStamp(AutomationDate lastModificationTime, const QString& pattern)
{
    const QString text = DatePattern::format(lastModificationTime, pattern);
    if (text.isEmpty())
        return std::nullopt;
    return NumberText::leadingNumber(text);
}

std::shared_ptr<outlook::UserProperties> ItemMarks::propertiesOf(outlook::Item& item)
{
    // A type name without a row falls back to the user properties.
    const ItemKind* kind = ItemKinds::of(item.typeName());
    return kind && kind->marksHome == MarksHome::ItemProperties ? item.itemProperties() : item.userProperties();
}

namespace {
    // The text of the item's property of that name; none when the name is empty, the item has no
    // such property or its value is empty.
    std::optional<QString> textProperty(outlook::Item& item, const QString& name)
    {
        if (name.isEmpty())
            return std::nullopt;
        const auto property = ItemMarks::propertiesOf(item)->find(name);
        if (!property)
            return std::nullopt;
        // Empty text counts as absent, so callers need only test the optional.
        const QString value = property->value().toString();
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
} // namespace

std::optional<QString> ItemMarks::carriedIdentity(outlook::Item& item)
{
    return textProperty(item, EngineProcessValues::identityPropertyName());
}

void ItemMarks::writeIdentity(outlook::Item& item, const QString& identity)
{
    if (identity.isEmpty())
        throw outlook::Error(QStringLiteral("An empty identity is not stored"));
    const auto properties = propertiesOf(item);
    properties->add(EngineProcessValues::identityPropertyName(), outlook::UserProperties::Text, true)
        ->setValue(identity);
    // An empty entry identifier stored here would read back as no source, and standsFor would then
    // accept the item for any other. Unlike the identity, the source is not defined as a field of
    // the folder.
    properties->add(EngineProcessValues::identitySourcePropertyName(), outlook::UserProperties::Text, false)
        ->setValue(item.entryID());
}

void ItemMarks::removeIdentity(outlook::Item& item)
{
    const auto properties = propertiesOf(item);
    const QString source = EngineProcessValues::identitySourcePropertyName();
    // Positions start at 1 and close up after a removal, so walking down from the last keeps the
    // ones still to be visited valid.
    for (int position = properties->count(); position >= 1; --position) {
        if (properties->item(position)->name() == source)
            properties->remove(position);
    }
    const QString identity = EngineProcessValues::identityPropertyName();
    for (int position = 1; position <= properties->count(); ++position) {
        if (properties->item(position)->name() == identity) {
            properties->remove(position);
            return;
        }
    }
}

QString ItemMarks::uniqueIdentity(
    const QString& formed, const outlook::Item& item, const QList<std::shared_ptr<outlook::Item>>& carriers)
{
    for (const std::shared_ptr<outlook::Item>& carrier : carriers) {
        // The item itself among the carriers is no clash. With formed "T131" and another carrier
        // present, an item whose entry identifier is "E2" gets "T131#E2"; with no other carrier it
        // keeps "T131".
        if (carrier->entryID() != item.entryID())
            return formed + QLatin1Char('#') + item.entryID();
    }
    return formed;
}

std::optional<QString> ItemMarks::identitySource(outlook::Item& item)
{
    return textProperty(item, EngineProcessValues::identitySourcePropertyName());
}

std::optional<QString> ItemMarks::carriedDigest(outlook::Item& copy)
{
    return textProperty(copy, EngineProcessValues::contentDigestPropertyName());
}

bool ItemMarks::carriesForeignIdentity(outlook::Item& item)
{
    if (!carriedIdentity(item))
        return false;
    const std::optional<QString> source = identitySource(item);
    return source && *source != item.entryID();
}

// A copy without a recorded source is accepted here, just as carriesForeignIdentity does not call
// such an item foreign: only a source that is present and different tells two items apart.
bool ItemMarks::standsFor(outlook::Item& copy, const outlook::Item& item)
{
    const std::optional<QString> source = identitySource(copy);
    return !source || *source == item.entryID();
}

void ItemMarks::writeModStamp(outlook::Item& copy, double stamp)
{
    propertiesOf(copy)
        ->add(EngineProcessValues::modStampPropertyName(), outlook::UserProperties::Number, true)
        ->setValue(stamp);
}

namespace {
    const QString s_categoryMarkPrefix = QStringLiteral("S:");
} // namespace

QString ItemMarks::categoryMark(const QString& folderPath)
{
    return s_categoryMarkPrefix + folderPath;
}

std::optional<QString> ItemMarks::folderMarkOf(outlook::Item& item)
{
    const std::shared_ptr<outlook::Folder> folder = item.parent();
    if (!folder)
        return std::nullopt;
    return categoryMark(folder->folderPath());
}

std::optional<QString> ItemMarks::categoryMarkOn(const QStringList& copyCategories, outlook::Item& source)
{
    const auto marked = [](const QString& category) { return category.startsWith(s_categoryMarkPrefix); };
    const qsizetype count = std::count_if(copyCategories.cbegin(), copyCategories.cend(), marked);
    // Leaving on zero also covers an empty list, on which constLast must not be called.
    if (count == 0)
        return std::nullopt;
    const QString& last = copyCategories.constLast();
    // The mark of the source's folder begins with "S:" too: a copy whose one such category is its
    // last carries that mark there or not at all.
    if (count == 1 && marked(last))
        return last;
    // Reached when several categories begin with the prefix, or the only one is not last. For
    // "S:A, Work" from a source lying in folder path "A", the own mark is found although "Work" is
    // last; from a source in "B" the answer is none.
    if (const std::optional<QString> own = folderMarkOf(source); own && copyCategories.contains(*own))
        return own;
    if (marked(last))
        return last;
    return std::nullopt;
}

bool ItemMarks::categoryPresent(const QString& categories, const QString& category)
{
    return outlook::Item::categoryNames(categories).contains(category);
}

QString ItemMarks::withCategory(const QString& categories, const QString& category)
{
    if (categories.isEmpty())
        return category;
    // A mark already present keeps its place, so it need not be last; categoryMarkOn allows for
    // that. Otherwise "Red" with "S:A" becomes "Red, S:A".
    if (categoryPresent(categories, category))
        return categories;
    return categories + QStringLiteral(", ") + category;
}

bool ItemMarks::saveIdentity(outlook::Item& item)
{
    return item.saveUserProperties(
        { EngineProcessValues::identityPropertyName(), EngineProcessValues::identitySourcePropertyName() });
}

bool ItemMarks::saveModStamp(outlook::Item& copy, bool withIdentity)
{
    // The stamp and digest are saved in one call, so both must be on the copy beforehand.
    QStringList names { EngineProcessValues::modStampPropertyName(), EngineProcessValues::contentDigestPropertyName() };
    if (withIdentity)
        names << EngineProcessValues::identityPropertyName();
    return copy.saveUserProperties(names);
}

} // namespace qv
