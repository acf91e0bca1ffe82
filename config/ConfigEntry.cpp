#include "config/ConfigEntry.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"
#include "config/ConfigEntryList.h"
#include "config/ConfigLog.h"
#include "config/ConfigText.h"
#include "config/XmlNesting.h"
#include "platform/runtime/DatePattern.h"
#include "platform/automation/VariantKind.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

Q_LOGGING_CATEGORY(lcConfig, "qv.config")

namespace qv {

namespace {

    const QString s_component = QStringLiteral("Config");
    const QString s_module = QStringLiteral("ConfigEntry");
    const QString s_elementName = QStringLiteral("ConfigEntry");
    const QString s_afterAdd = QStringLiteral("AfterNewConfigEntryAdd");
    const QString s_beforeDelete = QStringLiteral("BeforeConfigEntryDelete");
    const QString s_modify = QStringLiteral("ModifyConfigEntryContent");
    const QString s_nameChange = QStringLiteral("ConfigEntryNameChange");
    constexpr int s_maxAutoName = 100000;
    // Indentation of written files: whitespace between elements is not content.
    constexpr int s_xmlIndent = 1;

    QString s_defaultFilePath;

    void logMessage(const QString& routine, const QString& text)
    {
        ErrorLogClient::log(s_component, s_module, routine, text, 0);
    }

    void logFailure(const QString& routine, const std::exception& failure)
    {
        ErrorLogClient::logFailure(s_component, s_module, routine, failure);
    }

    [[noreturn]] void failInvalidCall()
    {
        throw AutomationError(AutomationError::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    }

    [[noreturn]] void failObjectNotSet()
    {
        throw AutomationError(
            AutomationError::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    }

    [[noreturn]] void failConversion(const ConversionFailure failure)
    {
        Converted<int> why = Converted<int>::fail(failure);
        throw AutomationError(why.errorNumber(), why.errorText());
    }

    void requireWritable(const QVariant& value)
    {
        if (const ConversionFailure failure = ConfigText::unwritable(value); failure != ConversionFailure::None)
            failConversion(failure);
    }

    std::shared_ptr<ConfigEntry> entryOf(const ObjectHandle& handle)
    {
        return handle.localAs<ConfigEntry>();
    }

    QVariant objectVariant(const std::shared_ptr<ConfigEntry>& entry)
    {
        return toVariant(entry ? entry->handle() : ObjectHandle());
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

ConfigEntry::ConfigEntry()
    : m_created(AutomationDateTime::now())
    , m_lastModified(m_created)
{
    m_registration.emplace(QStringLiteral("ConfigEntry"), s_component);
}

ConfigEntry::~ConfigEntry()
{
    m_registration.reset();
    m_listObject.reset();
    m_children.reset();
    if (m_serverRoot)
        ErrorLogClient::noteStop(s_component);
}

void ConfigEntry::setDefaultFilePath(const QString& path)
{
    s_defaultFilePath = path;
}

QString ConfigEntry::defaultFilePath()
{
    return s_defaultFilePath;
}

// ---- tree, references and lookup

QString ConfigEntry::Reference() const
{
    QString reference = m_name;
    for (auto parent = m_parent.lock(); parent; parent = parent->m_parent.lock())
        reference = parent->m_name + QLatin1Char('.') + reference;
    return reference;
}

QString ConfigEntry::SubReference() const
{
    const auto parent = m_parent.lock();
    if (!parent)
        return {};
    if (parent->m_name == QLatin1String("Root"))
        return m_name;
    return parent->SubReference() + QLatin1Char('.') + m_name;
}

void ConfigEntry::put_Parent(const ObjectHandle& parent)
{
    try {
        if (parent.isNull()) {
            m_parent.reset();
            return;
        }
        const auto entry = entryOf(parent);
        if (!entry)
            throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch"));
        m_parent = entry;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Parent"), e);
    }
}

QVariant ConfigEntry::dbContent() const
{
    return m_content;
}

ObjectHandle ConfigEntry::dbList()
{
    return ConfigEntries();
}

ObjectHandle ConfigEntry::Parent() const
{
    const auto parent = m_parent.lock();
    return parent ? parent->handle() : ObjectHandle();
}

void ConfigEntry::put_Index(qint16 index)
{
    if (index != m_index)
        touch();
    m_index = index;
}

qint16 ConfigEntry::Index() const
{
    return m_index;
}

QString ConfigEntry::Name() const
{
    return m_name;
}

std::shared_ptr<ConfigEntry> ConfigEntry::child(const QString& key) const
{
    return m_children ? m_children->find(key) : nullptr;
}

QVariant ConfigEntry::Entry(
    const QString& pstrReference, bool pblnCreate, const QString& pstrContentType, const QVariant& pvarDefault)
{
    QString message;
    QVariant result = objectVariant(nullptr);
    try {
        result = entryWalk(pstrReference, pblnCreate, pstrContentType, pvarDefault, message);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Entry"), e);
    }
    if (!message.isEmpty())
        logMessage(QStringLiteral("Entry"), message);
    return result;
}

std::shared_ptr<ConfigEntry> ConfigEntry::findEntry(const QString& reference, bool create)
{
    return entryOf(toHandle(Entry(reference, create)));
}

QVariant ConfigEntry::entryWalk(
    const QString& reference, bool create, const QString& type, const QVariant& defaultValue, QString& message)
{
    const auto giveTypeAndDefault = [&](const std::shared_ptr<ConfigEntry>& entry) {
        if (!type.isEmpty())
            entry->put_ContentType(type);
        if (defaultValue.isValid())
            entry->SetContent(defaultValue);
    };

    if (reference.isEmpty()) {
        if (!create)
            return objectVariant(nullptr);
        const auto entry = entryOf(NewEntry(true, 0));
        if (entry)
            giveTypeAndDefault(entry);
        return objectVariant(entry);
    }
    const qsizetype dot = reference.indexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? reference : reference.left(dot);
    const QString rest = dot < 0 ? QString() : reference.mid(dot + 1);
    if (!isCollectionOrEmpty())
        return objectVariant(nullptr);

    std::shared_ptr<ConfigEntry> entry = child(name);
    if (!entry && create) {
        entry = entryOf(NewEntry(true, 0));
        if (!entry)
            return objectVariant(nullptr);
        if (rest.isEmpty())
            giveTypeAndDefault(entry);
        if (!entry->SetName(name, false)) {
            message = QStringLiteral(" Can't create ") + Reference() + QLatin1Char('.') + name;
            entry->Delete();
            if (m_children)
                m_children->remove(m_children->positionOfEntry(entry.get()));
            return objectVariant(nullptr);
        }
    }
    if (!entry)
        return objectVariant(nullptr);
    if (rest.isEmpty() && m_echo)
        entry->SetContent(name);
    if (!rest.isEmpty())
        return entry->Entry(rest, create, type, defaultValue);
    return objectVariant(entry);
}

ObjectHandle ConfigEntry::ConfigEntries()
{
    if (!m_children)
        return {};
    if (!m_listObject || m_listObject->list() != m_children)
        m_listObject = std::make_shared<ConfigEntryList>(m_children);
    return m_listObject->handle();
}

std::shared_ptr<ConfigChildList> ConfigEntry::ensureChildren()
{
    if (!m_children)
        m_children = std::make_shared<ConfigChildList>();
    return m_children;
}

// ---- structure changes and events

ObjectHandle ConfigEntry::Copy()
{
    std::shared_ptr<ConfigEntry> copy;
    try {
        copy = make();
        copy->SetName(m_name, true);
        if (!isCollectionOrEmpty())
            copy->SetContent(GetContent());
        if (m_children) {
            for (const auto& entry : m_children->values())
                copy->SetContent(toVariant(entry->Copy()));
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Copy"), e);
    }
    return copy ? copy->handle() : ObjectHandle();
}

void ConfigEntry::NotifyAbsence()
{
    try {
        if (m_contentType == collectionType && m_children) {
            for (const auto& entry : m_children->values())
                entry->NotifyAbsence();
        }
        raiseEvent(s_beforeDelete, self());
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("NotifyAbsence"), e);
    }
}

void ConfigEntry::NotifyPresence()
{
    try {
        raiseEvent(s_afterAdd, self());
        if (m_contentType == collectionType && m_children) {
            for (const auto& entry : m_children->values())
                entry->NotifyPresence();
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("NotifyPresence"), e);
    }
}

ObjectHandle ConfigEntry::NewEntry(bool pblnAutoName, qint16 pintIndex)
{
    try {
        if (isCollectionOrEmpty()) {
            const QString name = ChangeName(
                QString(), QStringLiteral("New Entry"), pblnAutoName, pintIndex >= 1 ? pintIndex : qint16(0));
            if (name.isEmpty())
                return {};
            const auto entry = child(name);
            changeType(collectionType);
            raiseEvent(s_afterAdd, entry);
            return entry ? entry->handle() : ObjectHandle();
        }
        if (const auto parent = m_parent.lock())
            return parent->NewEntry(pblnAutoName, m_index);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("NewEntry"), e);
    }
    return {};
}

QString ConfigEntry::ChangeName(
    const QString& pstrOldName, const QString& pstrNewName, bool pblnAutoName, qint16 pintIndex)
{
    try {
        // An empty name can never be a child's key.
        if (pstrNewName.isEmpty())
            return {};
        // A new entry registers with the error log, which may serve other calls meanwhile: make
        // it first, so that nothing can take the name between the search and the insertion.
        const bool rename = m_children && m_children->positionOf(pstrOldName) != 0;
        const auto entry = rename ? nullptr : make();
        QString candidate = pstrNewName;
        int counter = 1;
        while (m_children && m_children->positionOf(candidate) != 0) {
            if (!pblnAutoName)
                return {};
            ++counter;
            if (counter > s_maxAutoName) {
                logMessage(QStringLiteral("ChangeName"),
                    QStringLiteral("Auto Name ") + Reference() + QLatin1Char('.') + pstrNewName
                        + QStringLiteral(" overflow"));
                return {};
            }
            candidate = pstrNewName + QLatin1Char('(') + QString::number(counter) + QLatin1Char(')');
        }
        const qsizetype old = m_children ? m_children->positionOf(pstrOldName) : 0;
        if (old != 0) {
            m_children->rekey(old, candidate);
            return candidate;
        }
        if (!entry)
            failInvalidCall();
        entry->m_name = candidate;
        entry->m_parent = self();
        if (pintIndex >= 1) {
            if (!ensureChildren()->add(entry, candidate, QVariant(), QVariant(int(pintIndex))))
                failInvalidCall();
            reIndex();
        } else {
            ensureChildren()->add(entry, candidate);
            entry->put_Index(qint16(m_children->count()));
        }
        return candidate;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("ChangeName"), e);
    }
    return {};
}

bool ConfigEntry::SetName(const QString& pstrNewName, bool pblnAutoName)
{
    try {
        const QString oldName = m_name;
        if (pstrNewName == oldName)
            return true;
        if (const auto parent = m_parent.lock()) {
            const QString name = parent->ChangeName(oldName, pstrNewName, pblnAutoName, 0);
            if (name.isEmpty()) {
                if (pblnAutoName)
                    logMessage(QStringLiteral("SetName"),
                        QStringLiteral("Autoname - Unable to change name of ") + Reference());
                return false;
            }
            m_name = name;
        } else {
            m_name = pstrNewName;
        }
        if (m_name != oldName) {
            touch();
            raiseEvent(s_nameChange, self());
        }
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("SetName"), e);
    }
    return false;
}

void ConfigEntry::reIndex()
{
    if (!m_children)
        return;
    const qsizetype count = m_children->count();
    for (qsizetype i = 1; i <= count; ++i) {
        if (i > std::numeric_limits<qint16>::max()) {
            logFailure(
                QStringLiteral("ReIndex"), AutomationError(AutomationError::Overflow, QStringLiteral("Overflow")));
            return;
        }
        m_children->at(i)->put_Index(qint16(i));
    }
}

void ConfigEntry::Remove(const QString& pstrReference)
{
    try {
        if (pstrReference.isEmpty()) {
            const auto parent = m_parent.lock();
            if (!parent)
                failObjectNotSet();
            parent->Remove(m_name);
            return;
        }
        if (m_contentType != collectionType)
            return;
        const qsizetype dot = pstrReference.indexOf(QLatin1Char('.'));
        const QString name = dot < 0 ? pstrReference : pstrReference.left(dot);
        const QString rest = dot < 0 ? QString() : pstrReference.mid(dot + 1);
        const auto entry = child(name);
        if (!entry)
            failInvalidCall();
        if (!rest.isEmpty()) {
            entry->Remove(rest);
            return;
        }
        entry->NotifyAbsence();
        entry->Delete();
        // A listener may have changed the list meanwhile: take the entry out wherever it is now.
        if (m_children) {
            m_children->remove(m_children->positionOfEntry(entry.get()));
            if (m_children->isEmpty())
                changeType(emptyType);
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Remove"), e);
    }
}

void ConfigEntry::Delete()
{
    try {
        if (const auto children = m_children) {
            for (const auto& entry : children->values())
                entry->Delete();
        }
        m_content = QVariant();
        m_parent.reset();
        m_children.reset();
        m_listObject.reset();
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Delete"), e);
    }
}

void ConfigEntry::GenerateEvent(const QString& pstrEvent, const ObjectHandle& pobjConfigEntry)
{
    try {
        if (const auto parent = m_parent.lock()) {
            parent->GenerateEvent(pstrEvent, pobjConfigEntry);
            return;
        }
        if (pstrEvent == s_afterAdd || pstrEvent == s_beforeDelete || pstrEvent == s_modify
            || pstrEvent == s_nameChange) {
            QVariantList args { toVariant(pobjConfigEntry) };
            raise(pstrEvent, args);
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("GenerateEvent"), e);
    }
}

std::shared_ptr<ConfigEntry> ConfigEntry::top()
{
    auto entry = self();
    for (auto parent = entry->m_parent.lock(); parent; parent = parent->m_parent.lock())
        entry = parent;
    return entry;
}

void ConfigEntry::raiseEvent(const QString& event, const std::shared_ptr<ConfigEntry>& entry)
{
    const auto source = top();
    // Most trees have no listener at all (detached trees, a load): skip making the handle then.
    if (source->sinkCount() == 0)
        return;
    source->GenerateEvent(event, entry ? entry->handle() : ObjectHandle());
}

// ---- content and content types

QString ConfigEntry::ContentType() const
{
    return m_contentType;
}

void ConfigEntry::put_ContentType(const QString& type)
{
    try {
        changeType(type);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("ContentType"), e);
    }
}

void ConfigEntry::changeType(const QString& type)
{
    if (type == collectionType) {
        if (m_contentType == emptyType) {
            touch();
            m_contentType = collectionType;
            ensureChildren();
        }
        return;
    }
    if (type == m_contentType)
        return;
    const QString text = contentText();
    const VariantKind kind = ConfigText::kindOfType(type);
    QString newType = type;
    QVariant value;
    switch (kind) {
    case VariantKind::Boolean:
        value = !text.isEmpty() && text == QLatin1String("True");
        break;
    case VariantKind::String:
        value = text;
        break;
    case VariantKind::Other:
        newType = emptyType;
        break;
    default: {
        // Empty text gives the zero of the type; other text is read by the regional settings.
        const Converted<QVariant> converted
            = text.isEmpty() ? VariantConversion::convert(QVariant(), kind) : VariantConversion::fromText(text, kind);
        if (!converted)
            failConversion(converted.failure);
        value = converted.value;
    }
    }
    requireWritable(value);
    m_content = value;
    touch();
    m_contentType = newType;
}

QString ConfigEntry::contentText() const
{
    switch (ConfigText::kindOfType(m_contentType)) {
    case VariantKind::Boolean:
        return kindOf(m_content) == VariantKind::Boolean && m_content.toBool() ? QStringLiteral("True")
                                                                               : QStringLiteral("False");
    case VariantKind::Date:
        return DatePattern::format(m_content.value<AutomationDate>(), DatePattern::configDateTime);
    case VariantKind::String:
        return m_content.toString();
    case VariantKind::Other:
        return {};
    default: {
        const Converted<QString> text = VariantConversion::toText(m_content);
        if (!text)
            failConversion(text.failure);
        return text.value;
    }
    }
}

void ConfigEntry::touch()
{
    m_lastModified = AutomationDateTime::now();
}

QVariant ConfigEntry::GetContent(const QString& pstrReference)
{
    if (!pstrReference.isEmpty()) {
        std::shared_ptr<ConfigEntry> entry;
        try {
            QString message;
            entry = entryOf(toHandle(entryWalk(pstrReference, false, QString(), QVariant(), message)));
        } catch (const std::exception&) {
            // A read of a missing entry is no failure.
        }
        return entry ? entry->GetContent() : QVariant();
    }
    if (m_contentType != collectionType)
        return m_content;
    QVariantList values;
    try {
        if (!m_children)
            failObjectNotSet();
        for (const auto& entry : m_children->values()) {
            if (!entry->isCollectionOrEmpty())
                values.append(entry->GetContent());
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("GetContent"), e);
    }
    return values;
}

bool ConfigEntry::SetContent(
    const QVariant& pvarContent, const QString& pstrReference, const QVariant& pstrBefore, const QVariant& pstrAfter)
{
    try {
        if (pstrReference.isEmpty())
            return storeValue(pvarContent, pstrBefore, pstrAfter);
        const auto target = findEntry(pstrReference, true);
        if (!target)
            failObjectNotSet();
        return target->SetContent(pvarContent, QString(), pstrBefore, pstrAfter);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("SetContent"), e);
    }
    return false;
}

bool ConfigEntry::storeValue(const QVariant& value, const QVariant& before, const QVariant& after)
{
    if (m_readOnly)
        return false;
    bool stored = false;
    const VariantKind kind = kindOf(value);
    switch (kind) {
    case VariantKind::Object: {
        const auto entry = entryOf(toHandle(value));
        if (!entry)
            return false;
        stored = attach(entry, before, after);
        break;
    }
    case VariantKind::String: {
        if (m_contentType == collectionType)
            return false;
        if (m_contentType == emptyType || m_contentType == stringType) {
            m_contentType = stringType;
            m_content = value;
            stored = true;
            break;
        }
        // Text is fitted to a typed entry by the regional settings; the result stays false.
        const VariantKind typeKind = ConfigText::kindOfType(m_contentType);
        if (typeKind == VariantKind::Other)
            return false;
        if (typeKind == VariantKind::Boolean) {
            m_content = value.toString() == QLatin1String("True");
            return false;
        }
        const Converted<QVariant> converted = VariantConversion::fromText(value.toString(), typeKind);
        if (!converted)
            failConversion(converted.failure);
        requireWritable(converted.value);
        m_content = converted.value;
        return false;
    }
    default:
        // Any other value sets the entry's type by its own kind.
        if (kind != VariantKind::Empty && kind != VariantKind::Boolean && kind != VariantKind::Date
            && !ConfigText::isNumberKind(kind))
            return false;
        if (m_contentType == collectionType)
            return false;
        // A value that no file could hold would stop every later save of the tree.
        requireWritable(value);
        m_contentType = ConfigText::typeOfKind(kind);
        m_content = value;
        stored = true;
        break;
    }
    if (stored)
        raiseEvent(s_modify, self());
    return stored;
}

bool ConfigEntry::attach(const std::shared_ptr<ConfigEntry>& entry, const QVariant& before, const QVariant& after)
{
    if (!isCollectionOrEmpty())
        return false;
    // Everything is checked before anything changes, so a refused attach leaves both trees as
    // they were. An entry cannot hold itself or one of its own ancestors.
    for (auto ancestor = self(); ancestor; ancestor = ancestor->m_parent.lock()) {
        if (ancestor == entry)
            failInvalidCall();
    }
    const bool free = m_children ? m_children->canAdd(entry->m_name, before, after)
                                 : ConfigChildList().canAdd(entry->m_name, before, after);
    if (!free)
        failInvalidCall();
    changeType(collectionType);
    entry->m_parent = self();
    m_children->add(entry, entry->m_name, before, after);
    reIndex();
    entry->NotifyPresence();
    return true;
}

// ---- XML

bool ConfigEntry::Save(const QVariant& pobjXMLNode)
{
    try {
        if (!pobjXMLNode.canConvert<QDomElement>() || pobjXMLNode.metaType() != QMetaType::fromType<QDomElement>())
            throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch"));
        QDomElement element = pobjXMLNode.value<QDomElement>();
        return save(element);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Save"), e);
    }
    return false;
}

bool ConfigEntry::save(QDomElement& element)
{
    try {
        element.setAttribute(QStringLiteral("Name"), m_name);
        element.setAttribute(QStringLiteral("ContentType"), m_contentType);
        if (m_contentType == emptyType)
            return true;
        QDomDocument document = element.ownerDocument();
        if (m_contentType == collectionType) {
            QString failed;
            if (m_children) {
                for (const auto& entry : m_children->values()) {
                    QDomElement child = document.createElementNS(xmlNamespace, s_elementName);
                    if (entry->save(child))
                        element.appendChild(child);
                    else
                        failed += entry->m_name + QLatin1Char(' ');
                }
            }
            if (!failed.isEmpty()) {
                logMessage(QStringLiteral("Save"), QStringLiteral("Failed to Save: ") + failed);
                return false;
            }
            return true;
        }
        if (ConfigText::kindOfType(m_contentType) == VariantKind::Other)
            return true;
        const Converted<QString> text = ConfigText::write(m_content);
        if (!text)
            failConversion(text.failure);
        // A text of blanks only goes in a CDATA section: the reader drops blank text nodes.
        if (text.value.trimmed().isEmpty() && !text.value.isEmpty())
            element.appendChild(document.createCDATASection(text.value));
        else if (!text.value.isEmpty())
            element.appendChild(document.createTextNode(text.value));
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Save"), e);
    }
    return false;
}

bool ConfigEntry::Load(const QVariant& pobjXMLNode)
{
    try {
        if (pobjXMLNode.metaType() != QMetaType::fromType<QDomElement>())
            throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch"));
        return load(pobjXMLNode.value<QDomElement>());
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Load"), e);
    }
    return false;
}

bool ConfigEntry::load(const QDomElement& element)
{
    int dropped = 0;
    const bool loaded = loadElement(element, dropped);
    m_lastLoadDropped = dropped + (loaded ? 0 : 1);
    return loaded;
}

bool ConfigEntry::loadElement(const QDomElement& element, int& dropped)
{
    QString failed;
    try {
        if (element.isNull())
            failObjectNotSet();
        const auto attribute = [&](const char* name, auto apply) {
            const QString key = QString::fromLatin1(name);
            if (element.hasAttribute(key))
                apply(element.attribute(key));
        };
        const auto readDate = [](const QString& text) {
            const Converted<AutomationDate> date = ConfigText::parseDate(text);
            if (!date)
                failConversion(date.failure);
            return date.value;
        };
        attribute("Name", [&](const QString& v) { m_name = v; });
        attribute("Echo", [&](const QString& v) { m_echo = v == QLatin1String("True"); });
        attribute("Created", [&](const QString& v) { m_created = readDate(v); });
        attribute("LastModified", [&](const QString& v) { m_lastModified = readDate(v); });
        attribute("ReadOnly", [&](const QString& v) { m_readOnly = v == QLatin1String("True"); });
        attribute("ContentType", [&](const QString& v) { m_contentType = v; });

        if (m_contentType == collectionType) {
            // Entries being made may let other calls in (they register with the error log);
            // the load goes on filling its own list whatever those do to this entry.
            const auto children = std::make_shared<ConfigChildList>();
            m_children = children;
            m_listObject.reset();
            const QDomNodeList nodes = element.childNodes();
            for (int i = 0; i < nodes.size(); ++i) {
                const QDomNode node = nodes.at(i);
                const auto entry = make();
                bool loaded = false;
                if (node.isElement()) {
                    loaded = entry->loadElement(node.toElement(), dropped);
                } else {
                    logFailure(QStringLiteral("Load"),
                        AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch")));
                }
                if (!loaded) {
                    ++dropped;
                    failed += nodeText(node).left(30) + QStringLiteral("  ");
                    continue;
                }
                if (!children->add(entry, entry->m_name)) {
                    ++dropped;
                    if (!failed.isEmpty())
                        logMessage(QStringLiteral("Load"), QStringLiteral("Failed to load: ") + failed);
                    if (entry->m_name.isEmpty())
                        failInvalidCall();
                    logMessage(QStringLiteral("Load"), QStringLiteral("Duplicate ConfigEntry: ") + entry->m_name);
                    return false;
                }
                entry->m_parent = self();
                entry->put_Index(qint16(std::min<qsizetype>(children->count(), std::numeric_limits<qint16>::max())));
            }
        } else {
            const VariantKind kind = ConfigText::kindOfType(m_contentType);
            if (kind == VariantKind::Other) {
                m_content = QVariant();
            } else if (kind == VariantKind::String) {
                m_content = withCrLf(element.text());
            } else {
                const Converted<QVariant> value = ConfigText::read(element.text(), kind);
                if (!value)
                    failConversion(value.failure);
                m_content = value.value;
            }
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Load"), e);
        return false;
    }
    if (!failed.isEmpty())
        logMessage(QStringLiteral("Load"), QStringLiteral("Failed to load: ") + failed);
    return true;
}

bool ConfigEntry::LoadFromFile(const QString& pstrFileName)
{
    QDomDocument document;
    try {
        QFile file(pstrFileName);
        // A document nested too deeply is refused before its tree is built.
        if (!file.open(QIODevice::ReadOnly) || XmlNesting::tooDeep(file) || !document.setContent(&file, true)) {
            logMessage(QStringLiteral("LoadFromFile"), QStringLiteral("Failed to load ") + pstrFileName);
            return false;
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("LoadFromFile"), e);
        return false;
    }
    QDomElement top = document.documentElement();
    if (!top.isNull() && !isConfigElement(top))
        top = QDomElement();
    return load(top);
}

QString ConfigEntry::documentText(bool* ok)
{
    QDomDocument document;
    QDomElement top = document.createElementNS(xmlNamespace, s_elementName);
    document.appendChild(top);
    *ok = save(top);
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

QString ConfigEntry::XML()
{
    try {
        bool ok = false;
        return documentText(&ok);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("XML"), e);
    }
    return {};
}

void ConfigEntry::put_XML(const QString& text)
{
    QDomDocument document;
    if (XmlNesting::tooDeep(text) || !document.setContent(text, true)) {
        load(QDomElement());
        return;
    }
    load(document.firstChild().toElement());
}

bool ConfigEntry::SaveToFile(const QString& pstrFileName)
{
    try {
        const QString path = pstrFileName.isEmpty() ? defaultFilePath() : pstrFileName;
        bool ok = false;
        const QString text = documentText(&ok);
        if (!ok)
            return false;
        if (path.isEmpty())
            throw AutomationError(75, QStringLiteral("Path/File access error"));
        // Written beside the target and renamed over it, so a failure mid-way leaves the old file whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            throw AutomationError(
                75, QStringLiteral("Path/File access error: ") + path + QStringLiteral(": ") + file.errorString());
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("SaveToFile"), e);
    }
    return false;
}

} // namespace qv
