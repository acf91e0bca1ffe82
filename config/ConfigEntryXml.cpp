#include "config/ConfigEntryXml.h"

#include "config/ConfigChangeJournal.h"
#include "config/ConfigEntry.h"
#include "config/ConfigText.h"
#include "config/XmlNesting.h"
#include "platform/automation/AutomationError.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamWriter>
#include <algorithm>
#include <limits>

namespace qv {

namespace {

    const QString s_elementName = QStringLiteral("ConfigEntry");
    // Indentation of written files: whitespace between elements is not content.
    constexpr int s_xmlIndent = 1;

    template <typename T> const T& checked(const Converted<T>& converted)
    {
        if (!converted)
            throw AutomationError(converted.errorNumber(), converted.errorText());
        return converted.value;
    }

    // The configuration file's line breaks as CR LF, whatever the reader made of them.
    QString withCrLf(QString text)
    {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return text;
    }

    QString nodeText(const QDomNode& node)
    {
        QString text;
        QTextStream stream(&text);
        node.save(stream, -1);
        return text;
    }

    // Writes a DOM element the way the configuration files look: the namespace declared once on
    // the top element, "Name" and "ContentType" first (the DOM keeps no attribute order).
    void writeElement(QXmlStreamWriter& writer, const QDomElement& element, bool top)
    {
        if (top)
            writer.writeDefaultNamespace(element.namespaceURI());
        writer.writeStartElement(
            element.namespaceURI(), element.localName().isEmpty() ? element.tagName() : element.localName());
        const QDomNamedNodeMap attributes = element.attributes();
        QStringList names;
        for (int i = 0; i < attributes.count(); ++i)
            names << attributes.item(i).nodeName();
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            static const QStringList first { QStringLiteral("Name"), QStringLiteral("ContentType") };
            const qsizetype ra = first.contains(a) ? first.indexOf(a) : first.size();
            const qsizetype rb = first.contains(b) ? first.indexOf(b) : first.size();
            return ra != rb ? ra < rb : a < b;
        });
        for (const QString& name : names)
            writer.writeAttribute(name, element.attribute(name));
        for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.isElement())
                writeElement(writer, node.toElement(), false);
            else if (node.isCDATASection())
                writer.writeCDATA(node.nodeValue());
            else if (node.isText())
                writer.writeCharacters(node.nodeValue());
        }
        writer.writeEndElement();
    }

    bool isConfigElement(const QDomElement& element)
    {
        const QString name = element.localName().isEmpty() ? element.tagName() : element.localName();
        return name == s_elementName;
    }

} // namespace

bool ConfigEntryXml::save(ConfigEntry& entry, QDomElement& element)
{
    return ConfigEntry::trap.value("Save", false, [&] {
        element.setAttribute(QStringLiteral("Name"), entry.m_name);
        element.setAttribute(QStringLiteral("ContentType"), entry.m_contentType);
        if (entry.m_contentType == ConfigEntry::emptyType)
            return true;
        QDomDocument document = element.ownerDocument();
        if (entry.m_contentType == ConfigEntry::collectionType) {
            QString failed;
            if (entry.m_children) {
                for (const auto& child : entry.m_children->values()) {
                    QDomElement childElement = document.createElementNS(ConfigEntry::xmlNamespace, s_elementName);
                    if (save(*child, childElement))
                        element.appendChild(childElement);
                    else
                        failed += child->m_name + QLatin1Char(' ');
                }
            }
            if (!failed.isEmpty()) {
                ConfigEntry::trap.log("Save", QStringLiteral("Failed to Save: ") + failed);
                return false;
            }
            return true;
        }
        if (ConfigText::kindOfType(entry.m_contentType) == VariantKind::Other)
            return true;
        const QString text = checked(ConfigText::write(entry.m_content));
        // A text of blanks only goes in a CDATA section: the reader drops blank text nodes.
        if (text.trimmed().isEmpty() && !text.isEmpty())
            element.appendChild(document.createCDATASection(text));
        else if (!text.isEmpty())
            element.appendChild(document.createTextNode(text));
        return true;
    });
}

bool ConfigEntryXml::load(ConfigEntry& entry, const QDomElement& element)
{
    int dropped = 0;
    const bool loaded = loadElement(entry, element, dropped);
    entry.m_lastLoadDropped = dropped + (loaded ? 0 : 1);
    ConfigChangeJournal::noteSubtree(entry);
    return loaded;
}

bool ConfigEntryXml::loadElement(ConfigEntry& entry, const QDomElement& element, int& dropped)
{
    QString failed;
    const bool loaded = ConfigEntry::trap.value("Load", false, [&] {
        if (element.isNull())
            throw AutomationError::objectNotSet();
        const auto attribute = [&](const char* name, auto apply) {
            const QString key = QString::fromLatin1(name);
            if (element.hasAttribute(key))
                apply(element.attribute(key));
        };
        const auto readDate = [](const QString& text) { return checked(ConfigText::parseDate(text)); };
        attribute("Name", [&](const QString& v) { entry.m_name = v; });
        attribute("Echo", [&](const QString& v) { entry.m_echo = v == QLatin1String("True"); });
        attribute("Created", [&](const QString& v) { entry.m_created = readDate(v); });
        attribute("LastModified", [&](const QString& v) { entry.m_lastModified = readDate(v); });
        attribute("ReadOnly", [&](const QString& v) { entry.m_readOnly = v == QLatin1String("True"); });
        attribute("ContentType", [&](const QString& v) { entry.m_contentType = v; });

        if (entry.m_contentType == ConfigEntry::collectionType) {
            // Entries being made may let other calls in (they register with the error log);
            // the load goes on filling its own list whatever those do to this entry.
            const auto children = std::make_shared<ConfigChildList>();
            entry.m_children = children;
            entry.m_listObject.reset();
            const QDomNodeList nodes = element.childNodes();
            for (int i = 0; i < nodes.size(); ++i) {
                const QDomNode node = nodes.at(i);
                const auto child = ConfigEntry::make();
                bool childLoaded = false;
                if (node.isElement())
                    childLoaded = loadElement(*child, node.toElement(), dropped);
                else
                    ConfigEntry::trap.logFailure("Load", AutomationError::typeMismatch());
                if (!childLoaded) {
                    ++dropped;
                    failed += nodeText(node).left(30) + QStringLiteral("  ");
                    continue;
                }
                if (!children->add(child, child->m_name)) {
                    ++dropped;
                    if (!failed.isEmpty())
                        ConfigEntry::trap.log("Load", QStringLiteral("Failed to load: ") + failed);
                    if (child->m_name.isEmpty())
                        throw AutomationError::invalidCall();
                    ConfigEntry::trap.log("Load", QStringLiteral("Duplicate ConfigEntry: ") + child->m_name);
                    return false;
                }
                child->m_parent = entry.self();
                child->put_Index(qint16(std::min<qsizetype>(children->count(), std::numeric_limits<qint16>::max())));
            }
        } else {
            const VariantKind kind = ConfigText::kindOfType(entry.m_contentType);
            if (kind == VariantKind::Other)
                entry.m_content = QVariant();
            else if (kind == VariantKind::String)
                entry.m_content = withCrLf(element.text());
            else
                entry.m_content = checked(ConfigText::read(element.text(), kind));
        }
        return true;
    });
    if (loaded && !failed.isEmpty())
        ConfigEntry::trap.log("Load", QStringLiteral("Failed to load: ") + failed);
    return loaded;
}

bool ConfigEntryXml::loadFile(ConfigEntry& entry, const QString& fileName)
{
    QDomDocument document;
    const bool read = ConfigEntry::trap.value("LoadFromFile", false, [&] {
        QFile file(fileName);
        // A document nested too deeply is refused before its tree is built.
        if (!file.open(QIODevice::ReadOnly) || XmlNesting::tooDeep(file) || !document.setContent(&file, true)) {
            ConfigEntry::trap.log("LoadFromFile", QStringLiteral("Failed to load ") + fileName);
            return false;
        }
        return true;
    });
    if (!read)
        return false;
    QDomElement top = document.documentElement();
    if (!top.isNull() && !isConfigElement(top))
        top = QDomElement();
    return load(entry, top);
}

void ConfigEntryXml::loadText(ConfigEntry& entry, const QString& text)
{
    QDomDocument document;
    if (XmlNesting::tooDeep(text) || !document.setContent(text, true)) {
        load(entry, QDomElement());
        return;
    }
    load(entry, document.firstChild().toElement());
}

QString ConfigEntryXml::documentText(ConfigEntry& entry, bool* ok)
{
    QDomDocument document;
    QDomElement top = document.createElementNS(ConfigEntry::xmlNamespace, s_elementName);
    document.appendChild(top);
    *ok = save(entry, top);
    if (!*ok)
        return {};
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(s_xmlIndent);
    writeElement(writer, top, true);
    // The auto-formatting starts with a line break; the document starts with its element.
    return text.trimmed() + QLatin1Char('\n');
}

bool ConfigEntryXml::saveFile(ConfigEntry& entry, const QString& path)
{
    bool ok = false;
    const QString text = documentText(entry, &ok);
    if (!ok)
        return false;
    if (path.isEmpty())
        throw AutomationError::pathFileAccess();
    // Written beside the target and renamed over it, so a failure mid-way leaves the old file whole.
    // A file that replaces another keeps its permissions; a new one is readable by its owner only,
    // since it holds the user's settings.
    const bool replaces = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || (!replaces && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(text.toUtf8()) < 0 || !file.commit())
        throw AutomationError::pathFileAccess(path + QStringLiteral(": ") + file.errorString());
    return true;
}

} // namespace qv
