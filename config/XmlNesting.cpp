/*
 * Counts open elements in one streaming pass and stops at the first beyond the limit, without
 * building a tree.
 */
#include "config/XmlNesting.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace qv {

namespace {

    bool deeperThanLimit(QXmlStreamReader& reader)
    {
        int depth = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth > XmlNesting::maxDepth)
                    return true;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
            }
        }
        // A parse error ends the loop too, so a broken document gives false unless it passed the
        // limit first.
        return false;
    }

} // namespace

bool XmlNesting::tooDeep(QIODevice& device)
{
    const qint64 start = device.pos();
    QXmlStreamReader reader(&device);
    const bool deep = deeperThanLimit(reader);
    // Reading moved the device; the caller's own read needs the old position.
    device.seek(start);
    return deep;
}

bool XmlNesting::tooDeep(const QString& text)
{
    QXmlStreamReader reader(text);
    return deeperThanLimit(reader);
}

} // namespace qv
