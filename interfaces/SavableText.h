#pragma once

#include <QString>
#include <QStringView>

namespace qv {

// Which texts the configuration store can keep. Its files are XML 1.0, which holds every
// character except the control characters other than tab, line feed and carriage return, a
// surrogate without its partner, and U+FFFE and U+FFFF. The store refuses such a text where a
// client sets it (a value, a name), so that the tree can always be saved; the configuration viewer
// tells the person why with the same words.
class SavableText
{
public:
    // The position of the first character no configuration file can hold; -1 when there is none.
    static qsizetype firstUnsavable(QStringView text);
    // Why the text is not kept, naming that character and its place (1-based); empty for a text
    // that can be kept.
    static QString refusal(QStringView text);
};

} // namespace qv
