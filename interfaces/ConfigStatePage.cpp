/*
 * Packs entry states into one text and a list of values, and unpacks them again. append() writes
 * the fields in a fixed order and read() takes them in the same order, so the two must change
 * together. A content that the text cannot carry goes into the list, and the reader takes such
 * values in the order in which their markers appear. PageReader holds the unread rest of the text
 * and a failure that sticks, so read() can take several fields before it checks; one malformed
 * entry discards the whole page.
 */
#include "interfaces/ConfigStatePage.h"

#include "platform/automation/VariantKind.h"

namespace qv {

namespace {

    // The bits of an entry's flags.
    constexpr qint64 echoFlag = 1;
    // Each flag needs a bit of its own: an entry with both is written as 3, and read() tests the
    // bits singly.
    constexpr qint64 readOnlyFlag = 2;

    // Reads the text of a page from its start, field by field; any malformed field sets failed
    // and every later read gives nothing.
    class PageReader
    {
    public:
        explicit PageReader(QStringView text)
            : m_rest(text)
        {
        }

        bool atEnd() const { return m_rest.isEmpty(); }
        bool failed() const { return m_failed; }

        // Takes the digits up to the next ';' and drops both: "12;3;" gives 12 and leaves "3;". A
        // missing ';', an empty field or a value beyond qint64 fails.
        qint64 number()
        {
            const qsizetype end = m_rest.indexOf(u';');
            bool ok = false;
            const qint64 value = end < 0 ? 0 : m_rest.first(end).toLongLong(&ok);
            if (!ok)
                return fail();
            m_rest = m_rest.sliced(end + 1);
            return value;
        }

        QStringView textView()
        {
            const qsizetype colon = m_rest.indexOf(u':');
            bool ok = false;
            const qsizetype length = colon < 0 ? 0 : m_rest.first(colon).toLongLong(&ok);
            // The length must fit in what follows the colon, or sliced() would run past the end.
            // In "3:abcd" the colon is at 1 and the size is 6, so up to 4 units are allowed; 3
            // gives "abc" and leaves "d".
            if (!ok || length < 0 || length > m_rest.size() - colon - 1) {
                fail();
                return {};
            }
            const QStringView value = m_rest.sliced(colon + 1, length);
            m_rest = m_rest.sliced(colon + 1 + length);
            return value;
        }

        QString text() { return textView().toString(); }

        // A text that most entries share (a content type): the one already made when it is the same.
        QString sharedText(QList<QString>& made)
        {
            // The search is linear, which suits a short list of distinct texts; the returned
            // copies share one buffer.
            const QStringView value = textView();
            for (const QString& known : std::as_const(made)) {
                if (known == value)
                    return known;
            }
            made.append(value.toString());
            return made.last();
        }

        char16_t letter()
        {
            // At the end of the text this gives the character 0, which matches no kind in
            // readContent().
            if (m_rest.isEmpty())
                return char16_t(fail());
            const char16_t value = m_rest.front().unicode();
            m_rest = m_rest.sliced(1);
            return value;
        }

        qint64 fail()
        {
            m_failed = true;
            // Emptying the rest makes each later read fail too, and makes atEnd() true, so no loop
            // can go on over a malformed text.
            m_rest = {};
            return 0;
        }

    private:
        // Only a view: the text given to the constructor must outlive the reader, as the local
        // text in read() does.
        QStringView m_rest;
        bool m_failed = false;
    };

    // A content written in the text, or the next value of contents ('v'); none when malformed.
    std::optional<QVariant> readContent(PageReader& reader, const QVariantList& contents, qsizetype& nextContent)
    {
        switch (reader.letter()) {
        case u'E':
            return QVariant();
        case u'b':
            return QVariant(reader.number() != 0);
        case u'y':
            return QVariant::fromValue(quint8(reader.number()));
        case u'n':
            return QVariant::fromValue(qint16(reader.number()));
        case u'i':
            return QVariant::fromValue(qint32(reader.number()));
        case u's':
            return QVariant(reader.text());
        case u'v':
            // The text holds no position for a 'v', only the order counts; more markers than
            // values is malformed.
            if (nextContent < contents.size())
                return contents.at(nextContent++);
            break;
        default:
            break;
        }
        reader.fail();
        return std::nullopt;
    }

} // namespace

// An entry 7 named "Ab" of type "Long", with index 0, parent 3, no flags, no list, the Long
// content 5 and no children becomes "7;2:Ab4:Long0;3;0;0;i5;0;".
void ConfigStatePage::append(const ConfigEntryState& state)
{
    appendNumber(qint64(state.id));
    appendText(state.name);
    appendText(state.contentType);
    appendNumber(state.index);
    appendNumber(qint64(state.parentId));
    appendNumber((state.echo ? echoFlag : 0) | (state.readOnly ? readOnlyFlag : 0));
    appendNumber(state.hasList ? 1 : 0);
    appendContent(state.content);
    appendNumber(state.childIds.size());
    for (qsizetype i = 0; i < state.childIds.size(); ++i) {
        appendNumber(qint64(state.childIds.at(i)));
        // value() gives an empty text where the keys are fewer than the ids, so each id is still
        // followed by a key and the reader stays in step.
        appendText(state.keys.value(i));
    }
    ++m_count;
}

QVariant ConfigStatePage::toValue() const
{
    // The contents are wrapped in a QVariant of their own so that they stay one element; read()
    // refuses a page that has not exactly two.
    return QVariantList { m_text, QVariant(m_contents) };
}

void ConfigStatePage::appendNumber(qint64 number)
{
    // Written in place: a page holds hundreds of thousands of numbers.
    char16_t digits[24];
    // Filled from the back, as the digits come out lowest first: 120 puts down ';', '0', '2', '1'.
    // The longest number takes 21 of the 24 places: a sign, 19 digits and the ';'.
    qsizetype start = std::size(digits);
    digits[--start] = u';';
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and negating it
    // directly would overflow.
    quint64 magnitude = number < 0 ? 0 - quint64(number) : quint64(number);
    // The body runs once even for 0, which must be written as "0": the reader refuses an empty
    // field.
    do {
        digits[--start] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        digits[--start] = u'-';
    m_text.append(QStringView(digits + start, std::size(digits) - start));
}

void ConfigStatePage::appendText(const QString& text)
{
    char16_t digits[24];
    qsizetype start = std::size(digits);
    digits[--start] = u':';
    quint64 length = quint64(text.size());
    do {
        digits[--start] = char16_t(u'0' + length % 10);
        length /= 10;
    } while (length != 0);
    m_text.append(QStringView(digits + start, std::size(digits) - start));
    m_text.append(text);
}

void ConfigStatePage::appendContent(const QVariant& content)
{
    switch (kindOf(content)) {
    case VariantKind::Empty:
        m_text.append(u'E');
        return;
    case VariantKind::Boolean:
        m_text.append(u'b');
        appendNumber(content.toBool() ? 1 : 0);
        return;
    case VariantKind::Byte:
        m_text.append(u'y');
        appendNumber(content.value<quint8>());
        return;
    case VariantKind::Integer:
        m_text.append(u'n');
        appendNumber(content.value<qint16>());
        return;
    case VariantKind::Long:
        m_text.append(u'i');
        appendNumber(content.value<qint32>());
        return;
    case VariantKind::String:
        m_text.append(u's');
        appendText(content.toString());
        return;
    default:
        m_text.append(u'v');
        m_contents.append(content);
        return;
    }
}

std::optional<QList<ConfigEntryState>> ConfigStatePage::read(const QVariant& page)
{
    const QVariantList parts = page.toList();
    // A value that is no list converts to an empty one and is refused here. An empty text with no
    // contents is a valid page of no entries.
    if (parts.size() != 2)
        return std::nullopt;
    const QString text = parts.at(0).toString();
    const QVariantList contents = parts.at(1).toList();
    PageReader reader(text);
    QList<ConfigEntryState> states;
    QList<QString> contentTypes;
    qsizetype nextContent = 0;
    while (!reader.atEnd()) {
        ConfigEntryState state;
        state.id = quint64(reader.number());
        state.name = reader.text();
        state.contentType = reader.sharedText(contentTypes);
        state.index = qint16(reader.number());
        state.parentId = quint64(reader.number());
        const qint64 flags = reader.number();
        state.echo = (flags & echoFlag) != 0;
        state.readOnly = (flags & readOnlyFlag) != 0;
        state.hasList = reader.number() != 0;
        // The fields above are read unchecked: a failure in one of them has emptied the rest, so
        // this read fails as well and ends the page.
        std::optional<QVariant> content = readContent(reader, contents, nextContent);
        if (!content)
            return std::nullopt;
        state.content = std::move(*content);
        // Checked before the two reserve() calls, so that a malformed count cannot ask for a huge
        // allocation: a text of 40 characters allows at most 10 children.
        const qint64 children = reader.number();
        // Each child takes at least four characters: a child count beyond that is malformed.
        if (children < 0 || children > text.size() / 4)
            return std::nullopt;
        state.childIds.reserve(children);
        state.keys.reserve(children);
        for (qint64 i = 0; i < children && !reader.failed(); ++i) {
            state.childIds.append(quint64(reader.number()));
            state.keys.append(reader.text());
        }
        if (reader.failed())
            return std::nullopt;
        states.append(std::move(state));
    }
    // Values left over mean that the text and the contents do not match: two 'v' markers with
    // three values refuse the page.
    if (reader.failed() || nextContent != contents.size())
        return std::nullopt;
    return states;
}

} // namespace qv
