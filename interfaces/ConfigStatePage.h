#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace qv {

// The state of one entry of the shared configuration tree as the server reports it to the
// clients' mirrors. Ids name entries for the mirrors; 0 is no entry.
struct ConfigEntryState
{
    quint64 id = 0;
    QString name;
    QString contentType;
    QVariant content;
    qint16 index = 0;
    quint64 parentId = 0;
    bool echo = false;
    bool hasList = false; // the entry has a child list (it may be empty)
    QList<quint64> childIds;
    QStringList keys; // the child list's keys, one per child id
    // The store refuses every change of its content (a file can make an entry read-only).
    bool readOnly = false;
};

// The states of a number of entries packed into two values whatever their number, so that a page
// of thousands of entries is marshalled and sent as two D-Bus values instead of a dozen per entry:
//
//   { text (String), contents (Array) }
//
// text holds each entry's fields in order:
//
//   id ; name ; content type ; index ; parent id ; flags ; has a list ; content ; child count ;
//   then for each child: id ; key ;
//
// where a number is written in decimal and ended by ';', a flag is 0 or 1 and ended by ';', flags
// is a number holding 1 for echo and 2 for read-only, and a
// text is its length in UTF-16 units, ':' and the text itself (so it may hold any character). A
// content is a letter for its kind followed by its value, for the kinds that text keeps exactly:
// 'E' Empty, 'b' a Boolean flag, 'y' a Byte, 'n' an Integer and 'i' a Long as numbers, 's' a
// String as a text. Any other content is 'v', and is the next value of contents, where its kind
// travels with it as with any value.
class ConfigStatePage
{
public:
    void append(const ConfigEntryState& state);
    qsizetype count() const { return m_count; }
    // The length of the text so far, for the sender's bound on a page.
    qsizetype textLength() const { return m_text.size(); }
    // The values sent beside the text.
    qsizetype valueCount() const { return m_contents.size(); }
    QVariant toValue() const;

    // The states of a page; nullopt when it is malformed.
    static std::optional<QList<ConfigEntryState>> read(const QVariant& page);

private:
    void appendNumber(qint64 number);
    void appendText(const QString& text);
    void appendContent(const QVariant& content);

    QString m_text;
    QVariantList m_contents;
    qsizetype m_count = 0;
};

} // namespace qv
