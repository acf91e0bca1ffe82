#include "config/ConfigEntryXml.h"

#include "config/ConfigChangeJournal.h"
#include "config/ConfigEntry.h"
#include "config/ConfigText.h"
#include "config/ConfigXmlNodes.h"
#include "interfaces/SavableText.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"

#include "config/ConfigSaver.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

    const QString s_elementName = QStringLiteral("ConfigEntry");
    const QString s_nameAttribute = QStringLiteral("Name");
    const QString s_typeAttribute = QStringLiteral("ContentType");
    // Indentation of written files: whitespace between elements is not content.
    constexpr int s_xmlIndent = 1;

    using Attribute = ConfigXmlNodes::Attribute;

    template <typename T> const T& checked(const Converted<T>& converted)
    {
        if (!converted)
            throw AutomationError(converted.errorNumber(), converted.errorText());
        return converted.value;
    }

    // The configuration file's line breaks as CR LF, whatever the reader made of them.
    QString withCrLf(QString text)
    {
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
            return text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return text;
    }

    // The text, or AutomationError 5 when no file can hold it (SavableText).
    const QString& savable(const QString& text)
    {
        SavableText::require(text);
        return text;
    }

    bool isTrue(const QString& text)
    {
        return text == QLatin1String("True");
    }

    // An entry's element added to a DOM element (the in-process Save).
    class DomOutput
    {
    public:
        explicit DomOutput(QDomElement element)
            : m_element(std::move(element))
        {
        }
        void attribute(const QString& name, const QString& value) { m_element.setAttribute(name, value); }
        void text(const QString& text) { m_element.appendChild(m_element.ownerDocument().createTextNode(text)); }
        void cdata(const QString& text)
        {
            m_element.appendChild(m_element.ownerDocument().createCDATASection(text));
        }
        // A child element, kept only when it was written whole.
        template <typename Write> bool child(Write write)
        {
            DomOutput child(m_element.ownerDocument().createElementNS(ConfigEntry::xmlNamespace, s_elementName));
            if (!write(child))
                return false;
            m_element.appendChild(child.m_element);
            return true;
        }

    private:
        QDomElement m_element;
    };

    // An entry's element written to a stream writer (documents and files). A document of which
    // part was not written is thrown away whole, so a child is never taken back.
    class StreamOutput
    {
    public:
        explicit StreamOutput(QXmlStreamWriter& writer)
            : m_writer(writer)
        {
        }
        void attribute(const QString& name, const QString& value) { m_writer.writeAttribute(name, value); }
        void text(const QString& text) { m_writer.writeCharacters(text); }
        void cdata(const QString& text) { m_writer.writeCDATA(text); }
        template <typename Write> bool child(Write write)
        {
            m_writer.writeStartElement(ConfigEntry::xmlNamespace, s_elementName);
            const bool written = write(*this);
            m_writer.writeEndElement();
            return written;
        }

    private:
        QXmlStreamWriter& m_writer;
    };

    // Whether an entry of the type keeps its content as the text of its element.
    bool holdsText(const QString& type)
    {
        return type != ConfigEntry::emptyType && type != ConfigEntry::collectionType
            && ConfigText::kindOfType(type) != VariantKind::Other;
    }

    // An entry's content text, as every writer writes it: a text of blanks only goes in a CDATA
    // section, since the reader drops blank text nodes.
    template <typename Output> void writeText(Output& output, const QString& text)
    {
        if (text.trimmed().isEmpty() && !text.isEmpty())
            output.cdata(text);
        else if (!text.isEmpty())
            output.text(text);
    }

    QString systemError()
    {
        return QString::fromLocal8Bit(std::strerror(errno));
    }

    // Makes a rename in the folder durable: without it, the old name may come back after a crash.
    // A folder that cannot be synced changes nothing of what was written.
    void syncFolderOf(const QString& path)
    {
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        ::fsync(descriptor);
        ::close(descriptor);
    }

} // namespace

template <typename Output> bool ConfigEntryXml::write(ConfigEntry& entry, Output& output)
{
    return ConfigEntry::trap.value("Save", false, [&] {
        output.attribute(s_nameAttribute, entry.m_name);
        output.attribute(s_typeAttribute, entry.m_contentType);
        if (entry.m_contentType == ConfigEntry::emptyType)
            return true;
        if (entry.m_contentType == ConfigEntry::collectionType) {
            QString failed;
            if (entry.m_children) {
                for (const auto& child : entry.m_children->values()) {
                    if (!output.child([&](Output& childOutput) { return write(*child, childOutput); }))
                        failed += child->m_name + QLatin1Char(' ');
                }
            }
            if (!failed.isEmpty()) {
                ConfigEntry::trap.log("Save", QStringLiteral("Failed to Save: ") + failed);
                return false;
            }
            return true;
        }
        if (holdsText(entry.m_contentType))
            writeText(output, checked(ConfigText::write(entry.m_content)));
        return true;
    });
}

bool ConfigEntryXml::save(ConfigEntry& entry, QDomElement& element)
{
    DomOutput output(element);
    return write(entry, output);
}

bool ConfigEntryXml::load(ConfigEntry& entry, const QDomElement& element)
{
    const ConfigXmlNodes nodes = ConfigXmlNodes::fromElement(element);
    return load(entry, nodes, element.isNull() ? -1 : 0, "Load");
}

bool ConfigEntryXml::load(
    ConfigEntry& entry, const ConfigXmlNodes& nodes, qsizetype element, const char* routine, const Whole& whole)
{
    // Loaded into an entry of its own that starts from this entry's fields, out of the tree:
    // calls served while the entries are made see the entry as it was, and a load refused at the
    // end changes nothing.
    entry.requireInTree();
    if (element < 0) {
        entry.m_lastLoadDropped = 1;
        ConfigEntry::trap.logFailure("Load", AutomationError::objectNotSet());
        return false;
    }
    const auto staged = ConfigEntry::make();
    copyFields(entry, *staged);
    int dropped = 0;
    // Every entry of one load is made and placed at one time.
    const bool loaded = loadElement(*staged, nodes, element, AutomationDateTime::now(), dropped);
    entry.m_lastLoadDropped = dropped + (loaded ? 0 : 1);
    if (!loaded)
        return false;
    if (whole) {
        // All or nothing: a file of which part did not load is refused.
        if (dropped > 0) {
            ConfigEntry::trap.log(routine,
                QStringLiteral("Not loaded, %1 element(s) of %2 failed to load").arg(dropped).arg(whole->fileName));
            return false;
        }
        // The contents go into the loaded file before it goes live, so that the entry takes both or
        // neither.
        for (const Content& content : whole->contents) {
            if (!staged->SetContent(content.value, content.reference)) {
                ConfigEntry::trap.log(routine,
                    QStringLiteral("Not loaded, %1 of %2 did not take its content")
                        .arg(content.reference, whole->fileName));
                return false;
            }
        }
    }
    if (const QString refusal = takeOverRefusal(entry, *staged); !refusal.isEmpty()) {
        ConfigEntry::trap.log(routine, QStringLiteral("Not loaded: ") + refusal);
        return false;
    }
    takeOver(entry, *staged);
    return true;
}

bool ConfigEntryXml::loadElement(
    ConfigEntry& entry, const ConfigXmlNodes& nodes, qsizetype element, AutomationDate loadTime, int& dropped)
{
    QString failed;
    const bool loaded = ConfigEntry::trap.value("Load", false, [&] {
        if (element < 0)
            throw AutomationError::objectNotSet();
        const auto attribute = [&](Attribute which, auto apply) {
            if (const QString* value = nodes.attribute(element, which))
                apply(*value);
        };
        const auto readDate = [](const QString& text) { return checked(ConfigText::parseDate(text)); };
        // The texts an entry writes back (its name, its type, a String's value) are refused when no
        // file could hold them, as where a client sets them: a reader takes what its decoding gives
        // (a lone surrogate of a UTF-16 file, say), and such an entry would stop every later save.
        attribute(Attribute::Name, [&](const QString& v) { entry.m_name = savable(v); });
        attribute(Attribute::Echo, [&](const QString& v) { entry.m_echo = isTrue(v); });
        attribute(Attribute::Created, [&](const QString& v) { entry.m_created = readDate(v); });
        attribute(Attribute::LastModified, [&](const QString& v) { entry.m_lastModified = readDate(v); });
        attribute(Attribute::ReadOnly, [&](const QString& v) { entry.m_readOnly = isTrue(v); });
        attribute(Attribute::ContentType, [&](const QString& v) { entry.m_contentType = savable(v); });

        if (entry.m_contentType == ConfigEntry::collectionType) {
            // Entries being made may let other calls in (they register with the error log);
            // the load goes on filling its own list whatever those do to this entry.
            const auto children = std::make_shared<ConfigChildList>();
            children->reserve(nodes.childCount(element));
            entry.m_children = children;
            entry.m_listObject.reset();
            const auto self = entry.self();
            for (qsizetype node = element + 1; node < nodes.end(element); node = nodes.end(node)) {
                if (!nodes.isElement(node)) {
                    // A comment or a processing instruction holds no entry and says nothing wrong:
                    // it is passed over. Text beside the children is logged and passed over; it
                    // counts as nothing dropped either.
                    if (!nodes.isRemark(node)) {
                        ConfigEntry::trap.logFailure("Load", AutomationError::typeMismatch());
                        failed += nodes.markup(node, 30) + QStringLiteral("  ");
                    }
                    continue;
                }
                const auto child = ConfigEntry::make(loadTime);
                if (!loadElement(*child, nodes, node, loadTime, dropped)) {
                    ++dropped;
                    failed += nodes.markup(node, 30) + QStringLiteral("  ");
                    continue;
                }
                if (!children->add(child, child->m_name)) {
                    // Only the entry that cannot be filed is dropped: its parent and siblings load.
                    ++dropped;
                    if (child->m_name.isEmpty())
                        ConfigEntry::trap.logFailure("Load", AutomationError::invalidCall());
                    else
                        ConfigEntry::trap.log("Load", QStringLiteral("Duplicate ConfigEntry: ") + child->m_name);
                    failed += nodes.markup(node, 30) + QStringLiteral("  ");
                    continue;
                }
                // Placed as a new entry is: its position number given, and so modified now.
                child->m_parent = self;
                child->m_index = qint16(std::min<qsizetype>(children->count(), std::numeric_limits<qint16>::max()));
                child->m_lastModified = loadTime;
            }
        } else {
            const VariantKind kind = ConfigText::kindOfType(entry.m_contentType);
            if (kind == VariantKind::Other)
                entry.m_content = QVariant();
            else if (kind == VariantKind::String)
                entry.m_content = withCrLf(savable(nodes.text(element)));
            else
                entry.m_content = checked(ConfigText::read(nodes.text(element), kind));
        }
        return true;
    });
    if (loaded && !failed.isEmpty())
        ConfigEntry::trap.log("Load", QStringLiteral("Failed to load: ") + failed);
    return loaded;
}

bool ConfigEntryXml::openForReading(QFile& file, QString* why)
{
    // Opened without waiting, then checked: a FIFO or a device would hold the server up (a FIFO
    // until someone writes it, a device without end), whatever its name says.
    const QByteArray path = QFile::encodeName(file.fileName());
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (why)
            *why = systemError();
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        if (why)
            *why = QStringLiteral("it is not a regular file");
        return false;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

bool ConfigEntryXml::readFile(ConfigXmlNodes& nodes, const QString& fileName, const char* routine)
{
    return ConfigEntry::trap.value(routine, false, [&] {
        QFile file(fileName);
        QString why;
        if (!openForReading(file, &why) || !nodes.read(file)) {
            ConfigEntry::trap.log(routine,
                QStringLiteral("Failed to load ") + fileName + QStringLiteral(": ")
                    + (why.isEmpty() ? nodes.errorString() : why));
            return false;
        }
        return true;
    });
}

qsizetype ConfigEntryXml::topElement(const ConfigXmlNodes& nodes)
{
    const qsizetype top = nodes.documentElement();
    return top >= 0 && nodes.localName(top) == s_elementName ? top : -1;
}

bool ConfigEntryXml::loadFile(ConfigEntry& entry, const QString& fileName)
{
    return ConfigEntry::trap.value("LoadFromFile", false, [&] {
        entry.requireInTree();
        ConfigXmlNodes nodes;
        if (!readFile(nodes, fileName, "LoadFromFile"))
            return false;
        return load(entry, nodes, topElement(nodes), "LoadFromFile");
    });
}

bool ConfigEntryXml::loadFileWhole(ConfigEntry& entry, const QString& fileName, const Contents& contents)
{
    entry.requireInTree();
    ConfigXmlNodes nodes;
    if (!readFile(nodes, fileName, "LoadWholeFromFile"))
        return false;
    return load(entry, nodes, topElement(nodes), "LoadWholeFromFile", WholeFile { fileName, contents });
}

QString ConfigEntryXml::takeOverRefusal(const ConfigEntry& entry, const ConfigEntry& staged)
{
    // Calls served while the file loaded may have removed the entry.
    if (entry.m_removed)
        return QStringLiteral("the entry ") + entry.m_name + QStringLiteral(" was removed meanwhile");
    // A collection that became a value would keep its entries out of reach, and the next save
    // would write none of them.
    if (entry.m_contentType == ConfigEntry::collectionType && staged.m_contentType != ConfigEntry::collectionType)
        return QStringLiteral("a %1 entry cannot take the place of the collection %2")
            .arg(staged.m_contentType, entry.Reference());
    if (entry.depth() - 1 + staged.height() > ConfigEntry::maxDepth)
        return entry.Reference()
            + QStringLiteral(" would hold entries deeper than %1 levels").arg(ConfigEntry::maxDepth);
    // The file names the entry: its parent files it under that name, which must be free there.
    const auto parent = entry.parentEntry();
    if (parent && staged.m_name != entry.m_name) {
        const qsizetype position = parent->m_children ? parent->m_children->positionOfEntry(&entry) : 0;
        const qsizetype taken = parent->m_children ? parent->m_children->positionOf(staged.m_name) : 0;
        if (position == 0 || staged.m_name.isEmpty() || (taken != 0 && taken != position))
            return parent->Reference()
                + QStringLiteral(" cannot hold the entry under the name \"%1\" that the file gives it")
                      .arg(staged.m_name);
    }
    return {};
}

void ConfigEntryXml::copyFields(const ConfigEntry& from, ConfigEntry& to)
{
    to.m_name = from.m_name;
    to.m_echo = from.m_echo;
    to.m_created = from.m_created;
    to.m_lastModified = from.m_lastModified;
    to.m_readOnly = from.m_readOnly;
    to.m_contentType = from.m_contentType;
    to.m_content = from.m_content;
}

void ConfigEntryXml::takeOver(ConfigEntry& entry, ConfigEntry& staged)
{
    // What the load in place would have left, in one step: the loaded fields, the name filed anew
    // in the parent's list, and the loaded child list when the file held a collection. The
    // entries it replaces are torn down, so that a change through a handle to one of them fails
    // instead of reaching no tree; they end after the step, when nothing is half done.
    std::shared_ptr<ConfigChildList> replaced;
    if (const auto parent = entry.parentEntry(); parent && staged.m_name != entry.m_name) {
        parent->m_children->rekey(parent->m_children->positionOfEntry(&entry), staged.m_name);
        ConfigChangeJournal::noteChange(*parent);
    }
    copyFields(staged, entry);
    if (staged.m_contentType == ConfigEntry::collectionType) {
        replaced = std::exchange(entry.m_children, std::exchange(staged.m_children, nullptr));
        entry.m_listObject.reset();
        const auto self = entry.self();
        for (const auto& child : entry.m_children->values())
            child->m_parent = self;
        if (replaced) {
            for (const auto& child : replaced->values()) {
                if (child->parentEntry().get() == &entry)
                    child->Delete();
            }
        }
    }
    ConfigChangeJournal::noteSubtree(entry);
}

void ConfigEntryXml::loadText(ConfigEntry& entry, const QString& text)
{
    ConfigXmlNodes nodes;
    // Only a document that starts with its element loads.
    const bool read = nodes.read(text);
    load(entry, nodes, read && nodes.size() > 0 && nodes.isElement(0) ? 0 : -1, "XML");
}

bool ConfigEntryXml::writeDocument(ConfigEntry& entry, QXmlStreamWriter& writer)
{
    writer.writeDefaultNamespace(ConfigEntry::xmlNamespace);
    // Indented from the second element on: the document starts with its element, not a line break.
    writer.writeStartElement(ConfigEntry::xmlNamespace, s_elementName);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(s_xmlIndent);
    StreamOutput output(writer);
    const bool written = write(entry, output);
    writer.writeEndElement();
    return written;
}

QString ConfigEntryXml::documentText(ConfigEntry& entry, bool* ok)
{
    QString text;
    QXmlStreamWriter writer(&text);
    *ok = writeDocument(entry, writer);
    if (!*ok)
        return {};
    return text + QLatin1Char('\n');
}

std::optional<QByteArray> ConfigEntryXml::fileBytes(ConfigEntry& entry, const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    if (!writeDocument(entry, writer))
        return std::nullopt;
    // The writer fails without a word of its own when a text cannot be encoded.
    if (writer.hasError())
        throw AutomationError::pathFileAccess(path + QStringLiteral(": the document could not be encoded"));
    bytes += '\n';
    return bytes;
}

ConfigEntryXml::Snapshot ConfigEntryXml::snapshot(const ConfigEntry& entry)
{
    // Iteratively, children in order after their parent: the items hold shared copies of the
    // texts and values, so the walk costs little more than the visit of each entry.
    Snapshot items;
    std::vector<std::pair<const ConfigEntry*, int>> pending { { &entry, 0 } };
    while (!pending.empty()) {
        const auto [next, level] = pending.back();
        pending.pop_back();
        items.push_back(SnapshotItem { level, next->m_name, next->m_contentType,
            next->m_contentType == ConfigEntry::collectionType ? QVariant() : next->m_content });
        if (next->m_contentType == ConfigEntry::collectionType && next->m_children) {
            for (qsizetype i = next->m_children->count(); i >= 1; --i)
                pending.emplace_back(next->m_children->at(i).get(), level + 1);
        }
    }
    return items;
}

std::optional<QByteArray> ConfigEntryXml::snapshotBytes(const Snapshot& snapshot, QString* failure)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    // As writeDocument() and write() write the entries themselves.
    writer.writeDefaultNamespace(ConfigEntry::xmlNamespace);
    int open = 0;
    for (const SnapshotItem& item : snapshot) {
        for (; open > item.level; --open)
            writer.writeEndElement();
        writer.writeStartElement(ConfigEntry::xmlNamespace, s_elementName);
        ++open;
        if (item.level == 0) {
            writer.setAutoFormatting(true);
            writer.setAutoFormattingIndent(s_xmlIndent);
        }
        StreamOutput output(writer);
        output.attribute(s_nameAttribute, item.name);
        output.attribute(s_typeAttribute, item.type);
        if (!holdsText(item.type))
            continue;
        const Converted<QString> text = ConfigText::write(item.content);
        if (!text) {
            *failure = QStringLiteral("Failed to Save: ") + item.name + QStringLiteral(": ") + text.errorText();
            return std::nullopt;
        }
        writeText(output, text.value);
    }
    for (; open > 0; --open)
        writer.writeEndElement();
    if (writer.hasError()) {
        *failure = QStringLiteral("the document could not be encoded");
        return std::nullopt;
    }
    bytes += '\n';
    return bytes;
}

QString ConfigEntryXml::writeFile(const QString& path, const QByteArray& bytes, const Commit& commit)
{
    // Written beside the target and renamed over it only once every byte is on the disk, so a
    // failure mid-way (a full disk) leaves the old file whole. commit() reports neither a write
    // that failed in the save file's buffer nor a failed sync: the document is written unbuffered,
    // flushed and synced, each checked, before it is put in place. A file that replaces another
    // keeps its permissions; a new one is readable by its owner only, since it holds the user's
    // settings.
    const bool replaces = QFileInfo::exists(path);
    QSaveFile file(path);
    const auto failed = [&](const QString& why) -> QString { return path + QStringLiteral(": ") + why; };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || (!replaces && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(bytes) != bytes.size() || !file.flush())
        return failed(file.errorString());
    if (::fsync(file.handle()) != 0)
        return failed(systemError());
    if (!(commit ? commit(file) : file.commit()))
        return failed(file.errorString());
    syncFolderOf(path);
    return {};
}

bool ConfigEntryXml::saveFile(ConfigEntry& entry, const QString& path, QString* writeFailure)
{
    if (path.isEmpty())
        throw AutomationError::pathFileAccess();
    // A document of which part was not written is not saved.
    const std::optional<QByteArray> bytes = fileBytes(entry, path);
    if (!bytes)
        return false;
    // The server's tree goes in place in order with its prompt saves, so that a prompt save still
    // under way cannot put an older tree over this one.
    const quint64 number = ConfigChangeJournal::instance().number();
    const Commit inOrder = [&](QSaveFile& file) { return ConfigSaver::instance().commitInOrder(file, path, number); };
    if (const QString failure = writeFile(path, *bytes, entry.isServerRoot() ? inOrder : Commit());
        !failure.isEmpty()) {
        if (!writeFailure)
            throw AutomationError::pathFileAccess(failure);
        *writeFailure = failure;
        return false;
    }
    if (entry.isServerRoot())
        ConfigSaver::instance().noteSaved(path, number);
    return true;
}

} // namespace qv
