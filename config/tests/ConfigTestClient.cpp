// A second client process for the cross-process tests: attaches like every program and then
// runs its commands: "set <reference> <text>", "get <reference>" (prints the text), "remove
// <reference>", "rename <reference> <new name>" or "crash" (ends abruptly while holding the root
// and its connector).
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    qv::ErrorLogClient::ensureAttached();
    if (!qv::ConfigClient::attach()) {
        out << "no config\n";
        return 2;
    }
    const qv::ConfigEntryRef root = qv::ConfigClient::root();
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("set") && i + 2 < args.size()) {
            out << (root.SetContent(args.at(i + 2), args.at(i + 1)) ? "set\n" : "not set\n");
            i += 2;
        } else if (args.at(i) == QLatin1String("get") && i + 1 < args.size()) {
            out << root.GetContent(args.at(i + 1)).toString() << "\n";
            i += 1;
        } else if (args.at(i) == QLatin1String("remove") && i + 1 < args.size()) {
            root.Remove(args.at(i + 1));
            out << "removed\n";
            i += 1;
        } else if (args.at(i) == QLatin1String("rename") && i + 2 < args.size()) {
            const qv::ConfigEntryRef entry = root.Entry(args.at(i + 1));
            out << (entry && entry.SetName(args.at(i + 2), false) ? "renamed\n" : "not renamed\n");
            i += 2;
        } else if (args.at(i) == QLatin1String("crash")) {
            out.flush();
            std::abort();
        }
    }
    out.flush();
    qv::ConfigClient::detach();
    qv::ErrorLogClient::detach();
    return 0;
}
