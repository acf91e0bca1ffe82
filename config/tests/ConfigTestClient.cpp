// A second client process for the cross-process tests: attaches like every program (or prints
// "no config: " and the reason, and ends) and then runs its commands in order, printing one line
// for each that reads:
//   set <reference> <text>            SetContent of a text ("set" or "not set")
//   setcoded <reference> <text>       the same, each \uXXXX of the text read as that UTF-16 unit
//                                     (a NUL, a lone surrogate: what no argument can carry)
//   get <reference>                   prints the content as text
//   gettype <reference>               prints the content type
//   type <reference> <type>           ContentType let
//   delete <reference>                Delete of the entry (it stays in its parent's list)
//   remove <reference>                Remove from the root ("removed")
//   newentry <reference> <position>   NewEntry with generated naming at a position
//   rename <reference> <name>         SetName ("renamed" or "not renamed")
//   index <reference> <number>        Index let
//   parent <reference> <reference>    Parent let
//   load <reference> <file>           LoadFromFile into the entry
//   attach <reference> <xml>          a new entry made from the XML text, attached below the entry
//   pause                             prints "paused" and waits for a line on its input without
//                                     serving its event loop
//   crash                             ends abruptly while holding the root and its connector
// A command whose call fails prints "<command> failed: <number>" and the next command runs.
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"

#include "platform/automation/AutomationError.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

namespace {

// The text with each \uXXXX read as the UTF-16 unit of that hexadecimal number.
QString decoded(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        const ushort unit = text.mid(i + 2, 4).toUShort(&ok, 16);
        if (text.mid(i, 2) == QLatin1String("\\u") && ok && i + 6 <= text.size()) {
            out += QChar(unit);
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    qv::ErrorLogClient::ensureAttached();
    if (const qv::AttachResult attached = qv::ConfigClient::attach(); !attached) {
        out << "no config: " << attached.reason() << "\n";
        return 2;
    }
    const qv::ConfigEntryRef root = qv::ConfigClient::root();
    const auto entry = [&](const QString& reference) { return root.Entry(reference); };
    // The arguments each command takes after its name.
    const QHash<QString, int> argumentCounts { { QStringLiteral("set"), 2 }, { QStringLiteral("setcoded"), 2 },
        { QStringLiteral("get"), 1 }, { QStringLiteral("gettype"), 1 }, { QStringLiteral("type"), 2 },
        { QStringLiteral("delete"), 1 }, { QStringLiteral("remove"), 1 }, { QStringLiteral("newentry"), 2 },
        { QStringLiteral("rename"), 2 }, { QStringLiteral("index"), 2 },
        { QStringLiteral("load"), 2 }, { QStringLiteral("attach"), 2 } };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString command = args.at(i);
        const QString first = args.value(i + 1);
        const QString second = args.value(i + 2);
        i += argumentCounts.value(command);
        try {
            if (command == QLatin1String("set")) {
                out << (root.SetContent(second, first) ? "set\n" : "not set\n");
            } else if (command == QLatin1String("setcoded")) {
                out << (root.SetContent(decoded(second), first) ? "set\n" : "not set\n");
            } else if (command == QLatin1String("get")) {
                out << root.GetContent(first).toString() << "\n";
            } else if (command == QLatin1String("gettype")) {
                out << entry(first).ContentType() << "\n";
            } else if (command == QLatin1String("type")) {
                entry(first).SetContentType(second);
            } else if (command == QLatin1String("delete")) {
                entry(first).Delete();
            } else if (command == QLatin1String("remove")) {
                root.Remove(first);
                out << "removed\n";
            } else if (command == QLatin1String("newentry")) {
                entry(first).NewEntry(true, qint16(second.toShort()));
            } else if (command == QLatin1String("rename")) {
                const qv::ConfigEntryRef named = entry(first);
                out << (named && named.SetName(second, false) ? "renamed\n" : "not renamed\n");
            } else if (command == QLatin1String("index")) {
                entry(first).handle().let(QStringLiteral("Index"), QVariant::fromValue(qint16(second.toShort())));
            } else if (command == QLatin1String("load")) {
                entry(first).LoadFromFile(second);
            } else if (command == QLatin1String("attach")) {
                const qv::ConfigEntryRef fresh = qv::ConfigEntryRef::create();
                fresh.SetXML(second);
                entry(first).Attach(fresh);
            } else if (command == QLatin1String("pause")) {
                out << "paused\n";
                out.flush();
                char line[64];
                if (!std::fgets(line, sizeof line, stdin))
                    return 3;
            } else if (command == QLatin1String("crash")) {
                out.flush();
                std::abort();
            }
        } catch (const qv::AutomationError& failure) {
            out << command << " failed: " << failure.number() << "\n";
        }
        out.flush();
    }
    out.flush();
    qv::ConfigClient::detach();
    qv::ErrorLogClient::detach();
    return 0;
}
