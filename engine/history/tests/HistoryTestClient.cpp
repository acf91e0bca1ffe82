// A second client process for the history's cross-process test: connects like the control panel,
// takes the root's History and prints what it finds, one line each: "period <Index> <FolderName>
// <FileName> <FileSize>" for every period, "agent <Index> <Name> <MonitorType>" for every agent,
// then the lookups "byname <Index>" for the agent named by the first argument and "bynumber <Name>"
// for the agent numbered by the second, then sets the backup interval to 3 hours and prints
// "seconds <BackupSeconds>".
#include "interfaces/EngineClient.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace qv;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    const AttachResult attached = EngineClient::attach();
    if (!attached || args.size() < 2) {
        out << "no engine: " << attached.reason() << "\n";
        return 2;
    }
    {
        const ObjectHandle history = EngineClient::stowlet().History().handle();
        const ObjectHandle periods = toHandle(history.get(QStringLiteral("Periods")));
        for (const QVariant& item : periods.call(QStringLiteral("Items")).toList()) {
            const ObjectHandle period = toHandle(item);
            out << "period " << period.get(QStringLiteral("Index")).toInt() << ' '
                << period.get(QStringLiteral("FolderName")).toString() << ' '
                << period.get(QStringLiteral("FileName")).toString() << ' '
                << period.get(QStringLiteral("FileSize")).toLongLong() << "\n";
        }
        const ObjectHandle agents = toHandle(history.get(QStringLiteral("Agents")));
        for (int i = 1; i <= agents.get(QStringLiteral("Count")).toInt(); ++i) {
            const ObjectHandle agent = toHandle(agents.call(QStringLiteral("Item"), { i }));
            out << "agent " << agent.get(QStringLiteral("Index")).toInt() << ' '
                << agent.get(QStringLiteral("Name")).toString() << ' '
                << agent.get(QStringLiteral("MonitorType")).toString() << "\n";
        }
        const ObjectHandle byName = toHandle(history.call(QStringLiteral("Agent"), { args.at(0) }));
        out << "byname " << (byName ? byName.get(QStringLiteral("Index")).toInt() : 0) << "\n";
        const ObjectHandle byNumber = toHandle(history.call(QStringLiteral("Agent"), { qint16(args.at(1).toShort()) }));
        out << "bynumber " << (byNumber ? byNumber.get(QStringLiteral("Name")).toString() : QStringLiteral("-"))
            << "\n";
        history.let(QStringLiteral("BackupEveryUnits"), QStringLiteral("Hours"));
        history.let(QStringLiteral("BackupEveryCount"), qint32(3));
        out << "seconds " << history.get(QStringLiteral("BackupSeconds")).toInt() << "\n";
    }
    out.flush();
    EngineClient::detach();
    return 0;
}
