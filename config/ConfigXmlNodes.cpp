/*
 * Turns an XML document or a DOM element into one flat list of nodes in document order, and
 * answers questions about it by walking index ranges. Both read overloads clear the old lists and
 * hand a stream reader to one loop, which appends nodes and fills in an element's end when its end
 * tag arrives. fromElement builds the same layout by recursion over the DOM. Attributes sit in a
 * second list, one row for an element that has some, and the node keeps the row's index. The
 * queries do not check the index they are given, so it must lie below size().
 */
#include "config/ConfigXmlNodes.h"

#include <QDomElement>
#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>

namespace qv {

namespace {

    // In the order of ConfigXmlNodes::Attribute.
    constexpr std::array<QLatin1StringView, 6> s_attributeNames { QLatin1StringView("Name"),
        QLatin1StringView("Echo"), QLatin1StringView("Created"), QLatin1StringView("LastModified"),
        QLatin1StringView("ReadOnly"), QLatin1StringView("ContentType") };
    // The order in which a message shows them: as the files write them, name and type first.
    constexpr std::array<int, 6> s_markupOrder { 0, 5, 1, 2, 3, 4 };

    // Works character by character, so the ampersand of an escape just written is not escaped
    // again. A double quote needs escaping only inside an attribute, which markupInto encloses in
    // double quotes.
    void appendEscaped(QString& out, QStringView text, bool inAttribute)
    {
        for (const QChar c : text) {
            if (c == u'<')
                out += QLatin1StringView("&lt;");
            else if (c == u'>')
                out += QLatin1StringView("&gt;");
            else if (c == u'&')
                out += QLatin1StringView("&amp;");
            else if (inAttribute && c == u'"')
                out += QLatin1StringView("&quot;");
            else
                out += c;
        }
    }

} // namespace

bool ConfigXmlNodes::read(QIODevice& device)
{
    QByteArray bytes = device.readAll();
    reserveFor(bytes.size());
    // A UTF-16 document without a byte order mark starts with "<" as two bytes; the reader tells
    // the little-endian order from that, but not the big-endian one: the mark makes it plain.
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<')
        bytes.prepend("\xFE\xFF");
    // The reader is made only now because it must see the bytes with the mark already in front.
    QXmlStreamReader reader(bytes);
    return readAll(reader);
}

bool ConfigXmlNodes::read(const QString& text)
{
    reserveFor(text.size());
    QXmlStreamReader reader(text);
    return readAll(reader);
}

// Also resets the object for a new read. m_lastName may stay, since addElement compares it with
// the new name before using it.
void ConfigXmlNodes::reserveFor(qint64 characters)
{
    m_nodes.clear();
    m_attributes.clear();
    m_error.clear();
    // An entry takes some fifty to seventy characters of a written file and two nodes (its element
    // and its value's text): room for them at once, so that the lists are not moved as they grow.
    m_nodes.reserve(size_t(std::max<qint64>(characters / 24, 16)));
    // 48,000 characters reserve 2,000 nodes and 1,000 attribute rows. These are starting sizes,
    // not limits: a denser document just makes the lists grow.
    m_attributes.reserve(size_t(std::max<qint64>(characters / 48, 16)));
}

bool ConfigXmlNodes::readAll(QXmlStreamReader& reader)
{
    std::vector<qsizetype> open; // the elements not yet ended, innermost last
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // A declaration is the document's first node, as a processing instruction.
            if (!reader.documentVersion().isEmpty())
                addLeaf(Kind::ProcessingInstruction, QStringLiteral("xml"), {});
            break;
        case QXmlStreamReader::DTD:
            // Refused at the declaration itself, which comes before the root element, so no
            // content has been read with its entities.
            return refuse(QStringLiteral("the document declares a document type (DTD), which no configuration file has"));
        case QXmlStreamReader::StartElement:
            // Tested before the push: with 256 elements open, the 257th start tag is refused,
            // while 256 levels still pass.
            if (open.size() >= size_t(maxDepth))
                return refuse(QStringLiteral("the document nests elements more than %1 levels deep").arg(maxDepth));
            // size() is the index the new element is about to get, so this has to come before
            // addElement appends it.
            open.push_back(size());
            addElement(reader);
            break;
        case QXmlStreamReader::EndElement:
            // Everything appended since the start tag lies inside the element, so the list's size
            // is now its end. In <a><b/>x</a> the nodes are a = 0, b = 1 and x = 2; b ends at 2
            // and a at 3.
            m_nodes[open.back()].end = size();
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // A CDATA section is kept even when it holds only whitespace; plain text of that sort
            // is dropped.
            if (reader.isCDATA())
                addLeaf(Kind::CData, {}, reader.text().toString());
            else if (!reader.isWhitespace())
                addLeaf(Kind::Text, {}, reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            addLeaf(Kind::Comment, {}, reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            addLeaf(Kind::ProcessingInstruction, reader.processingInstructionTarget().toString(),
                reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    // The loop also stops at an error, and a document cut off midway counts as one. Hence no
    // element whose end is still 0 outlives a successful read; walking siblings over such a node
    // would never finish.
    if (reader.hasError())
        return refuse(QStringLiteral("%1 (line %2, column %3)")
                .arg(reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber()));
    return true;
}

// Drops what was built so far, so a failed read never leaves half a document, and returns false so
// that callers can return its result directly.
bool ConfigXmlNodes::refuse(QString why)
{
    m_nodes.clear();
    m_attributes.clear();
    m_error = std::move(why);
    return false;
}

void ConfigXmlNodes::addElement(QXmlStreamReader& reader)
{
    Node node;
    const QStringView name = reader.qualifiedName();
    // Runs of elements with one name share a single string; a new one is allocated only when the
    // name changes.
    if (name != m_lastName)
        m_lastName = name.toString();
    node.name = m_lastName;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.isEmpty()) {
        node.attributes = qsizetype(m_attributes.size());
        // The row must exist before setAttribute writes to it through node.attributes. An element
        // without attributes gets no row and keeps -1.
        m_attributes.emplace_back();
        for (const QXmlStreamAttribute& attribute : attributes)
            setAttribute(node, attribute.qualifiedName(), attribute.value());
    }
    m_nodes.push_back(std::move(node));
}

// Stores the value if the name is one of the six known ones, compared exactly with any prefix
// included; other attributes are dropped.
void ConfigXmlNodes::setAttribute(Node& node, QStringView name, QStringView value)
{
    for (int i = 0; i < attributeCount; ++i) {
        if (name != s_attributeNames[i])
            continue;
        QString& slot = m_attributes[node.attributes][i];
        // Most elements have the type of the one before: share its text.
        const QString* previous = node.attributes > 0 ? &m_attributes[node.attributes - 1][i] : nullptr;
        // The row before belongs to the last element that had attributes, which need not be the
        // neighbouring node. No row is added here, so the pointer into the list stays valid.
        slot = previous && *previous == value ? *previous : value.toString();
        // The bit tells an attribute given as empty from one not given. Name (0) and ContentType
        // (5) together make 1 + 32 = 33.
        node.present |= quint8(1u << i);
        return;
    }
}

void ConfigXmlNodes::addLeaf(Kind kind, QString name, QString text)
{
    // A leaf has no descendants, so its range is itself alone: appended at index 5, it ends at 6.
    m_nodes.push_back(Node { kind, 0, size() + 1, -1, std::move(name), std::move(text) });
}

ConfigXmlNodes ConfigXmlNodes::fromElement(const QDomElement& element)
{
    ConfigXmlNodes nodes;
    if (!element.isNull())
        nodes.addDomNode(element);
    return nodes;
}

void ConfigXmlNodes::addDomNode(const QDomElement& element)
{
    // Kept as an index, not a reference: the recursion below appends nodes and may move the whole
    // list before the end is filled in.
    const qsizetype index = size();
    Node node;
    node.name = element.tagName();
    const QDomNamedNodeMap attributes = element.attributes();
    if (!attributes.isEmpty()) {
        node.attributes = qsizetype(m_attributes.size());
        m_attributes.emplace_back();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomNode attribute = attributes.item(i);
            setAttribute(node, attribute.nodeName(), attribute.nodeValue());
        }
    }
    m_nodes.push_back(std::move(node));
    // The last branch takes any other kind of child as text, so CDATA, comments and instructions
    // have to be picked out before it.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            addDomNode(child.toElement());
        else if (child.isCDATASection())
            addLeaf(Kind::CData, {}, child.nodeValue());
        else if (child.isComment())
            addLeaf(Kind::Comment, {}, child.nodeValue());
        else if (child.isProcessingInstruction())
            addLeaf(Kind::ProcessingInstruction, child.nodeName(), child.nodeValue());
        else
            addLeaf(Kind::Text, {}, child.nodeValue());
    }
    m_nodes[index].end = size();
}

qsizetype ConfigXmlNodes::documentElement() const
{
    // Hops over whole top-level nodes. With a declaration at 0, a comment at 1 and the root at 2,
    // it returns 2.
    for (qsizetype node = 0; node < size(); node = end(node)) {
        if (isElement(node))
            return node;
    }
    return -1;
}

QStringView ConfigXmlNodes::localName(qsizetype element) const
{
    const QString& name = m_nodes[element].name;
    const qsizetype colon = name.indexOf(u':');
    // For "a:Entry" this is "Entry". The view points into the stored name, so it must not be used
    // after the nodes are replaced or destroyed.
    return colon < 0 ? QStringView(name) : QStringView(name).mid(colon + 1);
}

const QString* ConfigXmlNodes::attribute(qsizetype element, Attribute attribute) const
{
    const Node& node = m_nodes[element];
    const int bit = int(attribute);
    // The bit is tested first because node.attributes is -1 for an element without attributes. The
    // pointer holds only until the lists change.
    return node.present & (1u << bit) ? &m_attributes[node.attributes][bit] : nullptr;
}

qsizetype ConfigXmlNodes::childCount(qsizetype element) const
{
    qsizetype count = 0;
    // Jumping to each child's end skips its descendants. An element without children ends at
    // element + 1, which gives 0.
    for (qsizetype child = element + 1; child < end(element); child = end(child))
        ++count;
    return count;
}

QString ConfigXmlNodes::text(qsizetype element) const
{
    QString text;
    // Steps one node at a time, unlike childCount, so that nested text is met too:
    // <a>x<b>y</b></a> gives "xy".
    for (qsizetype node = element + 1; node < end(element); ++node) {
        const Kind k = kind(node);
        if (k == Kind::Text || k == Kind::CData)
            text += m_nodes[node].text; // one piece is shared, not copied
    }
    return text;
}

QString ConfigXmlNodes::markup(qsizetype node, qsizetype length) const
{
    QString out;
    markupInto(node, out, length);
    // markupInto checks the length only between children and can run past it, so the exact cut is
    // made here.
    return out.left(length);
}

void ConfigXmlNodes::markupInto(qsizetype index, QString& out, qsizetype length) const
{
    const Node& node = m_nodes[index];
    switch (node.kind) {
    case Kind::Element: {
        out += u'<' + node.name;
        for (const int i : s_markupOrder) {
            if (const QString* value = attribute(index, Attribute(i))) {
                out += u' ' + s_attributeNames[i] + QLatin1StringView("=\"");
                appendEscaped(out, *value, true);
                out += u'"';
            }
        }
        // No nodes inside, so <a></a> and <a/> both come out as <a/>.
        if (node.end == index + 1) {
            out += QLatin1StringView("/>");
            break;
        }
        out += u'>';
        // Stops taking children once the text is long enough, which keeps a message about a huge
        // subtree cheap.
        for (qsizetype child = index + 1; child < node.end && out.size() < length; child = end(child))
            markupInto(child, out, length);
        out += QLatin1StringView("</") + node.name + u'>';
        break;
    }
    case Kind::Text:
        appendEscaped(out, node.text, false);
        break;
    // Written without escaping, as entities are not recognised inside CDATA sections or comments.
    case Kind::CData:
        out += QLatin1StringView("<![CDATA[") + node.text + QLatin1StringView("]]>");
        break;
    case Kind::Comment:
        out += QLatin1StringView("<!--") + node.text + QLatin1StringView("-->");
        break;
    case Kind::ProcessingInstruction:
        out += QLatin1StringView("<?") + node.name + u' ' + node.text + QLatin1StringView("?>\n");
        break;
    }
}

} // namespace qv
