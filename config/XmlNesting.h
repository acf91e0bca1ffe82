#pragma once

#include <QString>

class QIODevice;

namespace qv {

// A streaming look at how deeply an XML document nests its elements, taken before a tree is built
// from it. A document nested far deeper than any configuration would otherwise keep the server in
// the reader for minutes and recurse through every level when it is loaded and saved.
class XmlNesting
{
public:
    // Far deeper than any configuration the system writes, and still quick to load and save.
    static constexpr int maxDepth = 256;

    // True when the document opens more than maxDepth elements inside one another. A document
    // that does not parse is not too deep: its reader reports it. The device is read from its
    // current position, which it is given back.
    static bool tooDeep(QIODevice& device);
    static bool tooDeep(const QString& text);
};

} // namespace qv
