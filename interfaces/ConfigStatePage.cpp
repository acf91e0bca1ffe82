#include "interfaces/ConfigStatePage.h"

namespace qv {

namespace {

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

        QString text()
        {
            const qsizetype colon = m_rest.indexOf(u':');
            bool ok = false;
            const qsizetype length = colon < 0 ? 0 : m_rest.first(colon).toLongLong(&ok);
            if (!ok || length < 0 || length > m_rest.size() - colon - 1) {
                fail();
                return {};
            }
            const QString value = m_rest.sliced(colon + 1, length).toString();
            m_rest = m_rest.sliced(colon + 1 + length);
            return value;
        }

    private:
        qint64 fail()
        {
            m_failed = true;
            m_rest = {};
            return 0;
        }

        QStringView m_rest;
        bool m_failed = false;
    };

} // namespace

void ConfigStatePage::append(const ConfigEntryState& state)
{
    appendNumber(qint64(state.id));
    appendText(state.name);
    appendText(state.contentType);
    appendNumber(state.index);
    appendNumber(qint64(state.parentId));
    appendNumber(state.echo ? 1 : 0);
    appendNumber(state.hasList ? 1 : 0);
    appendNumber(state.childIds.size());
    for (qsizetype i = 0; i < state.childIds.size(); ++i) {
        appendNumber(qint64(state.childIds.at(i)));
        appendText(state.keys.value(i));
    }
    m_contents.append(state.content);
}

QVariant ConfigStatePage::toValue() const
{
    return QVariantList { m_text, QVariant(m_contents) };
}

void ConfigStatePage::appendNumber(qint64 number)
{
    m_text += QString::number(number);
    m_text += u';';
}

void ConfigStatePage::appendText(const QString& text)
{
    m_text += QString::number(text.size());
    m_text += u':';
    m_text += text;
}

std::optional<QList<ConfigEntryState>> ConfigStatePage::read(const QVariant& page)
{
    const QVariantList parts = page.toList();
    if (parts.size() != 2)
        return std::nullopt;
    const QString text = parts.at(0).toString();
    const QVariantList contents = parts.at(1).toList();
    PageReader reader(text);
    QList<ConfigEntryState> states;
    states.reserve(contents.size());
    while (!reader.atEnd() && states.size() < contents.size()) {
        ConfigEntryState state;
        state.id = quint64(reader.number());
        state.name = reader.text();
        state.contentType = reader.text();
        state.content = contents.at(states.size());
        state.index = qint16(reader.number());
        state.parentId = quint64(reader.number());
        state.echo = reader.number() != 0;
        state.hasList = reader.number() != 0;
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
    if (!reader.atEnd() || states.size() != contents.size())
        return std::nullopt;
    return states;
}

} // namespace qv
