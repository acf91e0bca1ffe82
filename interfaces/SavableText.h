#pragma once

#include <QString>
#include <QStringView>

namespace qv {

// Which texts the configuration store can keep. Its files are XML 1.0, which holds every
// character except the control characters other than tab, line feed and carriage return, a
// surrogate without its partner, and U+FFFE and U+FFFF. The store refuses such a text wherever it
// comes in (a value or a name a client sets, an element of a file it loads), so that the tree can
// always be saved; a client refuses it before sending, as the bus would alter it (it carries no
// NUL nor a lone surrogate); the configuration viewer tells the person why with the same words.
class SavableText
{
public:
    // The position of the first character no configuration file can hold; -1 when there is none.
    static qsizetype firstUnsavable(QStringView text);
    // Why the text is not kept, naming that character and its place (1-based); empty for a text
    // that can be kept.
    static QString refusal(QStringView text);
    // Throws AutomationError 5 (invalid call) with the refusal for a text that cannot be kept.
    static void require(QStringView text);
};

} // namespace qv
