#include "engine/stores/ItemComparison.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/ItemKind.h"
#include "engine/core/ItemFamily.h"
#include "engine/stores/CopyContent.h"
#include "interfaces/SettingVariant.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MailText.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/NumberText.h"

#include <QStringList>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));

    // The copy's stamp property, where the comparison's kind keeps its marks (user properties for a
    // comparison of any item); none when the lookup fails or finds nothing (failures ignored).
    std::shared_ptr<outlook::UserProperty> stampProperty(const std::shared_ptr<outlook::Item>& copy, MarksHome home)
    {
        try {
            const QString name = EngineProcessValues::modStampPropertyName();
            if (!copy || name.isEmpty())
                return nullptr;
            const auto properties = home == MarksHome::ItemProperties ? copy->itemProperties() : copy->userProperties();
            return properties ? properties->find(name) : nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    osCompareItemResults compareStamps(const char* routine, const std::shared_ptr<outlook::Item>& item,
        const std::shared_ptr<outlook::Item>& copy, QLatin1StringView kind = {})
    {
        return s_trap.value(routine, osCompareItemResults::osError, [&] {
            // Taken through the interface of its kind (none: any item); another kind is a type mismatch.
            const outlook::Item& source = requireItemOfType(item, kind.toString());
            if (!kind.isEmpty())
                requireItemOfType(copy, kind.toString());
            const std::optional<AutomationDate> modified
                = AutomationDateTime::fromDateTime(source.lastModificationTime());
            if (!modified)
                throw AutomationError::overflow();
            const double itemStamp = ItemComparison::stampOf(*modified);
            const ItemKind* row = kind.isEmpty() ? nullptr : ItemKinds::of(kind.toString());
            const auto property = stampProperty(copy, row ? row->marksHome : MarksHome::UserProperties);
            if (!property)
                return osCompareItemResults::osError;
            const double copyStamp = SettingVariant::toDouble(property->value());
            // A copy that holds the item's content stands for it whatever its stamp says (an item
            // whose values went back to an earlier state is that copy's again); equal stamps name
            // the same second, not the same content.
            if (CopyContent::holds(*copy, *item))
                return osCompareItemResults::osEquivalent;
            return itemStamp >= copyStamp ? osCompareItemResults::osFileOutOfDate
                                          : osCompareItemResults::osFileMoreRecent;
        });
    }
} // namespace

osCompareItemResults ItemComparison::compare(
    CopyComparison comparison, const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    switch (comparison) {
    case CopyComparison::None:
        break;
    case CopyComparison::Generic:
        return compareGenericItem(item, copy);
    case CopyComparison::Mail:
        return compareMailItem(item, copy);
    case CopyComparison::Appointment:
        return compareAppointmentItem(item, copy);
    case CopyComparison::Task:
        return compareTaskItem(item, copy);
    case CopyComparison::Contact:
        return compareContactItem(item, copy);
    case CopyComparison::DistList:
        return compareDistListItem(item, copy);
    case CopyComparison::Note:
        return compareNoteItem(item, copy);
    }
    return osCompareItemResults::osEquivalent;
}

double ItemComparison::stampOf(AutomationDate lastModificationTime)
{
    return NumberText::leadingNumber(DatePattern::format(lastModificationTime, EngineProcessValues::modStampFormat()));
}

osCompareItemResults ItemComparison::compareGenericItem(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    // Each comparison traps its own failures and always answers.
    return s_trap.value("CompareGenericItem", osCompareItemResults::osError, [&] {
        requireObject(item);
        if (EngineUtils::WithUserProperties(item))
            return compareGenericItemUserProp(item, copy);
        // A kind that carries no stamp (meeting and task requests, reports) is compared by content.
        return CopyContent::holds(requireObject(copy), *item) ? osCompareItemResults::osEquivalent
                                                              : osCompareItemResults::osFileOutOfDate;
    });
}

osCompareItemResults ItemComparison::compareGenericItemUserProp(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    return compareStamps("CompareGenericItemUserProp", item, copy);
}

osCompareItemResults ItemComparison::compareAppointmentItem(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    return compareStamps("CompareAppointmentItem", item, copy);
}

osCompareItemResults ItemComparison::compareTaskItem(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    return compareStamps("CompareTaskItem", item, copy);
}

osCompareItemResults ItemComparison::compareContactItem(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    return compareStamps("CompareContactItem", item, copy, QLatin1StringView("ContactItem"));
}

osCompareItemResults ItemComparison::compareDistListItem(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    return compareStamps("CompareDistListItem", item, copy, QLatin1StringView("DistListItem"));
}

osCompareItemResults ItemComparison::compareNoteItem(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    return compareStamps("CompareNoteItem", item, copy, QLatin1StringView("NoteItem"));
}

osCompareItemResults ItemComparison::compareMailItem(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    return s_trap.value("CompareMailItem", osCompareItemResults::osError, [&] {
        // Both must be mails; the text, importance and categories are part of the content the
        // copy holds, and so are the mail's other values, user properties and attachments.
        outlook::MailText itemText;
        itemText.attach(item);
        outlook::MailText copyText;
        copyText.attach(copy);
        return CopyContent::holds(*copy, *item) ? osCompareItemResults::osEquivalent
                                                : osCompareItemResults::osFileOutOfDate;
    });
}

bool ItemComparison::compareCategories(const QString& itemCategories, const QString& copyCategories)
{
    return s_trap.value("CompareCategories", true, [&] {
        if (itemCategories.isEmpty())
            return true;
        // Every piece, an empty one too, by its name.
        const auto pieces = [](const QString& text) {
            QStringList out;
            for (const QStringView piece : QStringView(text).split(QLatin1Char(',')))
                out << outlook::Item::categoryName(piece);
            return out;
        };
        const QStringList held = pieces(copyCategories);
        for (const QString& wanted : pieces(itemCategories)) {
            if (!held.contains(wanted, Qt::CaseSensitive))
                return false;
        }
        return true;
    });
}

} // namespace qv
