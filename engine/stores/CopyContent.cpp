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

    // Whether each of the source's categories is one of the copy's, which took one of its own.
    bool categoriesHeld(const QString& source, const QString& copy)
    {
        const QStringList pieces = source.split(QLatin1Char(','));
        return source.isEmpty() || std::all_of(pieces.cbegin(), pieces.cend(), [&](const QString& piece) {
            return ItemMarks::categoryPresent(copy, piece.trimmed());
        });
    }

    // A copy that carries no digest (one made before copies carried one, or of a kind that carries
    // no marks), or one compared with an archived copy that carries none: its own content against
    // the source's.
    bool heldByContent(outlook::Item& copy, outlook::Item& source)
    {
        const QStringList marks = CopyContent::markNames();
        const QStringList leftOut = notCarried(source);
        return copy.sameContent(source, marks, leftOut) && categoriesHeld(source.categories(), copy.categories());
    }
} // namespace

std::optional<QString> CopyContent::digestOf(outlook::Item& item)
{
    if (ItemMarks::carriesForeignIdentity(item))
        return ItemMarks::carriedDigest(item);
    return QString::fromLatin1(item.contentDigest(markNames()).toBase64(QByteArray::OmitTrailingEquals));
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
        if (const std::optional<QString> held = digestOf(source))
            return *digest == *held;
    }
    return heldByContent(copy, source);
}

} // namespace qv
