#pragma once

#include <QString>
#include <array>
#include <vector>

class QDomElement;
class QIODevice;
class QXmlStreamReader;

namespace qv {

// An XML document as the configuration loader reads it, taken in one pass of a stream reader: its
// nodes in document order, each with the index just past its last descendant, so that a subtree is
// a range and a node's next sibling is where its range ends. Elements keep the attributes an entry
// reads; whitespace-only text is left out, as the loader never took it for content.
//
// A document nested more than maxDepth elements deep is refused while it is read, before any entry
// is built from it: such a document would otherwise make loads and saves recurse through every
// level. So is a document with a document type declaration: no configuration file has one, and
// its entities could make a small file expand to any size.
class ConfigXmlNodes
{
public:
    // Far deeper than any configuration the system writes, and still quick to load and save.
    static constexpr int maxDepth = 256;

    enum class Kind : quint8 { Element, Text, CData, Comment, ProcessingInstruction };
    // The attributes an entry reads from its element.
    enum class Attribute : quint8 { Name, Echo, Created, LastModified, ReadOnly, ContentType };

    // Replaces the nodes with the document's. False, and no nodes, when it does not parse, nests
    // too deeply or declares a document type; errorString() says why. The device is read whole
    // from its current position.
    bool read(QIODevice& device);
    bool read(const QString& text);
    QString errorString() const { return m_error; }
    // The element and everything inside it (the in-process Load); no nodes for a null element.
    static ConfigXmlNodes fromElement(const QDomElement& element);

    qsizetype size() const { return qsizetype(m_nodes.size()); }
    // The first element at the top of the document; -1 when there is none.
    qsizetype documentElement() const;

    Kind kind(qsizetype node) const { return m_nodes[node].kind; }
    bool isElement(qsizetype node) const { return kind(node) == Kind::Element; }
    // A comment or a processing instruction: a note beside the content, never content itself.
    bool isRemark(qsizetype node) const
    {
        return kind(node) == Kind::Comment || kind(node) == Kind::ProcessingInstruction;
    }
    // Where the node's subtree ends: its next sibling, or its parent's end.
    qsizetype end(qsizetype node) const { return m_nodes[node].end; }
    // An element's name without its prefix.
    QStringView localName(qsizetype element) const;
    // An element's attribute; null when the element does not have it.
    const QString* attribute(qsizetype element, Attribute attribute) const;
    // The element's child elements and other child nodes.
    qsizetype childCount(qsizetype element) const;
    // The text and CDATA sections inside an element, its descendants' included, in document order.
    QString text(qsizetype element) const;
    // The node as XML text, cut to at most length characters (for messages).
    QString markup(qsizetype node, qsizetype length) const;

private:
    static constexpr int attributeCount = 6;
    using Attributes = std::array<QString, attributeCount>;

    struct Node
    {
        Kind kind = Kind::Element;
        quint8 present = 0; // an element's attributes given, one bit per Attribute
        qsizetype end = 0;
        qsizetype attributes = -1; // an element's entry in m_attributes
        QString name {}; // an element's qualified name, a processing instruction's target
        QString text {}; // text, CDATA or comment; a processing instruction's data
    };

    void reserveFor(qint64 characters);
    bool readAll(QXmlStreamReader& reader);
    bool refuse(QString why);
    void addElement(QXmlStreamReader& reader);
    void addLeaf(Kind kind, QString name, QString text);
    void addDomNode(const QDomElement& element);
    void setAttribute(Node& node, QStringView name, QStringView value);
    void markupInto(qsizetype node, QString& out, qsizetype length) const;

    std::vector<Node> m_nodes;
    std::vector<Attributes> m_attributes;
    QString m_lastName; // shared by the elements of one name
    QString m_error;
};

} // namespace qv
