#include "engine/stores/CopyContent.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/ItemKind.h"
#include "engine/stores/ItemMarks.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

#include <algorithm>
#include <optional>

namespace qv {

namespace {
    const QString s_categories = QStringLiteral("Categories");

    // What a copy made by the archive never carries as its source has it: the category the copy
    // takes (compared apart), and what the copy's kind drops on its way into the store (a mail's
    // copy is made with its flag cleared, and keeps no read state of its own).
    QStringList notCarried(outlook::Item& source)
    {
        QStringList names { s_categories };
        const ItemKind* kind = ItemKinds::of(source.typeName());
        if (!kind)
            return names;
        if (kind->addSteps.testFlag(CopyStep::HoldFlag))
            names << QStringLiteral("FlagStatus") << QStringLiteral("UnRead");
        if (kind->addSteps.testFlag(CopyStep::ReminderOff))
            names << QStringLiteral("ReminderSet");
        if (kind->addSteps.testFlag(CopyStep::ClearCompletedRecurrence)) {
            const auto task = dynamic_cast<outlook::TaskItem*>(&source);
            if (task && task->complete() && task->isRecurring())
                names << QStringLiteral("IsRecurring") << QStringLiteral("Recurrence.");
        }
        return names;
    }

    // The category names of a text, in name order: the content's one form of them.
    QStringList sortedNames(const QString& categories)
    {
        QStringList names = outlook::Item::categoryNames(categories);
        names.sort();
        return names;
    }

    // The names without one of the archive's mark.
    QStringList withoutMark(QStringList names, const std::optional<QString>& mark)
    {
        if (mark)
            names.removeOne(*mark);
        return names;
    }

    // The mark of the item's folder when one of the names may be it (begins with "S:"): the
    // folder is read only then.
    std::optional<QString> folderMarkAmong(const QStringList& names, outlook::Item& item)
    {
        const bool marked = std::any_of(
            names.cbegin(), names.cend(), [](const QString& name) { return name.startsWith(QLatin1String("S:")); });
        return marked ? ItemMarks::folderMarkOf(item) : std::nullopt;
    }

    // The source's categories as its content: their names in name order but the mark of its own
    // folder, which is the archive's (the filing adds no other to the item's copy), not the person's.
    QStringList contentNames(outlook::Item& source, const QString& categories)
    {
        const QStringList names = sortedNames(categories);
        return withoutMark(names, folderMarkAmong(names, source));
    }

    // Whether the copy's categories are the source's, in whatever order and spacing, but for the
    // archive's own mark (ItemMarks::categoryMarkOn): a category the source lost since the copy was
    // made is one the copy holds and the source does not, whatever its first letters.
    bool sameCategories(outlook::Item& source, outlook::Item& copy)
    {
        const QString own = source.categories();
        const QStringList carried = outlook::Item::categoryNames(copy.categories());
        QStringList held = carried;
        held.sort();
        if (held == sortedNames(own))
            return true;
        return withoutMark(held, ItemMarks::categoryMarkOn(carried, source)) == contentNames(source, own);
    }

    // A copy that carries no digest (one made before copies carried one, or of a kind that carries
    // no marks), or one compared with an archived copy that carries none: its own content against
    // the source's.
    bool heldByContent(outlook::Item& copy, outlook::Item& source)
    {
        const QStringList marks = CopyContent::markNames();
        const QStringList leftOut = notCarried(source);
        return copy.sameContent(source, marks, leftOut) && sameCategories(source, copy);
    }

    QString digestText(const QByteArray& digest)
    {
        return QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
    }
} // namespace

bool CopyContent::heldByFormerDigest(outlook::Item& copy, outlook::Item& source, const QString& digest)
{
    // A former form took the source's categories in as their text. The source's text then is the
    // copy's own without the mark the filing added last (or all of it, the source carrying the mark
    // itself), its names those the source has now for the copy to hold the source at all.
    if (!sameCategories(source, copy))
        return false;
    const QString own = source.categories();
    const QString carried = copy.categories();
    QStringList texts { carried };
    if (const std::optional<QString> mark = ItemMarks::categoryMarkOn(outlook::Item::categoryNames(carried), source)) {
        const QString added = QStringLiteral(", ") + *mark;
        if (carried == *mark)
            texts.prepend(QString());
        else if (carried.endsWith(added))
            texts.prepend(carried.chopped(added.size()));
    }
    const QStringList names = contentNames(source, own);
    for (const QString& text : std::as_const(texts)) {
        if (contentNames(source, text) != names)
            continue;
        // The source's own text where it is the same: a property absent and one of the empty text
        // are told apart by the earliest form.
        const std::optional<QString> taken = text == own ? std::nullopt : std::optional<QString>(text);
        for (const auto form : { outlook::Item::DigestForm::CategoriesAsText, outlook::Item::DigestForm::EmptyTextHeld }) {
            if (digestText(source.contentDigest(markNames(), {}, form, taken)) == digest)
                return true;
        }
    }
    return false;
}

std::optional<QString> CopyContent::digestOf(outlook::Item& item)
{
    if (ItemMarks::carriesForeignIdentity(item))
        return ItemMarks::carriedDigest(item);
    // The categories as content: the mark of the item's own folder, which it may carry, left out.
    const QString categories = item.categories();
    const QStringList names = outlook::Item::categoryNames(categories);
    const std::optional<QString> mark = folderMarkAmong(names, item);
    if (!mark || !names.contains(*mark))
        return digestText(item.contentDigest(markNames()));
    return digestText(item.contentDigest(
        markNames(), {}, outlook::Item::DigestForm::Current, withoutMark(names, mark).join(QStringLiteral(", "))));
}

void CopyContent::writeDigest(outlook::Item& copy, const QString& digest)
{
    const QString name = EngineProcessValues::contentDigestPropertyName();
    if (name.isEmpty())
        return;
    ItemMarks::propertiesOf(copy)->add(name, outlook::UserProperties::Text, false)->setValue(digest);
}

QStringList CopyContent::markNames()
{
    return { EngineProcessValues::identityPropertyName(), EngineProcessValues::identitySourcePropertyName(),
        EngineProcessValues::importMarkPropertyName(), EngineProcessValues::modStampPropertyName(),
        EngineProcessValues::contentDigestPropertyName() };
}

bool CopyContent::holds(outlook::Item& copy, outlook::Item& source)
{
    if (const std::optional<QString> digest = ItemMarks::carriedDigest(copy)) {
        if (const std::optional<QString> held = digestOf(source)) {
            if (*digest == *held)
                return true;
            // A digest made in a former form: the copy holds the source when that digest of the
            // source is the same.
            return !ItemMarks::carriesForeignIdentity(source) && heldByFormerDigest(copy, source, *digest);
        }
    }
    return heldByContent(copy, source);
}

} // namespace qv
