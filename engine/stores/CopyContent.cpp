#include "engine/stores/CopyContent.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/ItemKind.h"
#include "engine/stores/ItemMarks.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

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

    // The comma-separated categories, without the spaces around each (an empty text: none).
    QStringList categoryPieces(const QString& categories)
    {
        QStringList pieces;
        if (categories.isEmpty())
            return pieces;
        for (QString piece : categories.split(QLatin1Char(','))) {
            while (piece.startsWith(QLatin1Char(' ')))
                piece.remove(0, 1);
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            pieces << piece;
        }
        return pieces;
    }

    // Whether the copy's categories are the source's, in whatever order, but for the archive's own
    // marks the copy took ("S:" and the path of the folder it was filed from) that the source
    // lacks: a category the source lost since is one the copy holds and the source does not.
    bool sameCategories(const QString& source, const QString& copy)
    {
        QStringList wanted = categoryPieces(source);
        QStringList held;
        for (const QString& piece : categoryPieces(copy)) {
            if (!ItemMarks::isCategoryMark(piece) || wanted.contains(piece))
                held << piece;
        }
        wanted.sort();
        held.sort();
        return held == wanted;
    }

    // A copy that carries no digest (one made before copies carried one, or of a kind that carries
    // no marks), or one compared with an archived copy that carries none: its own content against
    // the source's.
    bool heldByContent(outlook::Item& copy, outlook::Item& source)
    {
        const QStringList marks = CopyContent::markNames();
        const QStringList leftOut = notCarried(source);
        return copy.sameContent(source, marks, leftOut) && sameCategories(source.categories(), copy.categories());
    }

    QString digestText(const QByteArray& digest)
    {
        return QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
    }
} // namespace

QString CopyContent::formerDigestOf(outlook::Item& item)
{
    return digestText(item.contentDigest(markNames(), {}, outlook::Item::EmptyText::Held));
}

std::optional<QString> CopyContent::digestOf(outlook::Item& item)
{
    if (ItemMarks::carriesForeignIdentity(item))
        return ItemMarks::carriedDigest(item);
    return digestText(item.contentDigest(markNames()));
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
            // A digest made while an empty text counted as a value of its own: the copy holds the
            // source when that digest of the source is the same.
            return !ItemMarks::carriesForeignIdentity(source) && *digest == formerDigestOf(source);
        }
    }
    return heldByContent(copy, source);
}

} // namespace qv
