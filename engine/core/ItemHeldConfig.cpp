/*
 * Stores a configuration entry as XML in an item's text and loads it back into a new entry.
 * Reading first runs the text through isConfigText, so that SetXML gets only a document of the
 * expected shape. Both routines work inside s_trap, which hands back the given fallback, false or
 * a null entry, when the work throws.
 */
#include "engine/core/ItemHeldConfig.h"

#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/ItemText.h"

#include <QXmlStreamReader>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Utils"));
    const QString entryElement = QStringLiteral("ConfigEntry");

    // Whether the text is one well-formed configuration document that the configuration server
    // loads: a single "ConfigEntry" element, with nothing but white space before it (the server
    // takes the document's first node as the entry).
    bool isConfigText(const QString& text)
    {
        QXmlStreamReader reader(text);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
                // A version is present only when the text has an XML declaration, which would be
                // the first node in place of the entry.
                if (!reader.documentVersion().isEmpty())
                    return false;
                continue;
            case QXmlStreamReader::Characters:
                if (reader.isWhitespace())
                    continue;
                return false;
            case QXmlStreamReader::StartElement:
                if (reader.name() != entryElement)
                    return false;
                reader.skipCurrentElement();
                // Comments and white space may follow the entry; a second element ends the loop
                // early or sets the reader's error.
                while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) { }
                // An error also makes atEnd() true, so hasError() is what rejects text cut short,
                // such as an entry without its end tag.
                return !reader.hasError() && reader.atEnd();
            default:
                return false;
            }
        }
        return false;
    }
} // namespace

bool ItemHeldConfig::SaveConfigToItem(
    const std::shared_ptr<outlook::Item>& item, const QString& subject, const ConfigEntryRef& entry)
{
    return s_trap.value("SaveConfigToItem", false, [&] {
        outlook::ItemText itemText;
        itemText.attach(item);
        const QString text = entry.XML();
        if (text.isEmpty()) {
            s_trap.log("SaveConfigToItem", QStringLiteral("Unable to produce configuration text"));
            return false;
        }
        // Both setters come after the text is known, so a failing XML() changes neither subject
        // nor text.
        itemText.setSubject(subject);
        itemText.setText(text);
        return true;
    });
}

ConfigEntryRef ItemHeldConfig::ExtractConfigFromItem(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("ExtractConfigFromItem", ConfigEntryRef(), [&] {
        outlook::ItemText itemText;
        itemText.attach(item);
        const QString text = itemText.text();
        if (!isConfigText(text)) {
            s_trap.log("ExtractConfigFromItem", QStringLiteral("Item holds no configuration text"));
            return ConfigEntryRef();
        }
        const ConfigEntryRef entry = ConfigEntryRef::create();
        entry.SetXML(text);
        return entry;
    });
}

} // namespace qv
