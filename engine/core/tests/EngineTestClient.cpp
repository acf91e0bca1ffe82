// A second client process for the engine's cross-process test: connects like the control panel
// and runs its commands: "run <true|false>", "logging <level>" (prints the level read back),
// "notify" (asks a purge question and prints the answer), "same <entry>" (prints the engine's
// Logging, to show the shared root), "freeze <true|false>", "listen" (listens to the root and its
// monitor, prints each event it hears and answers Notify with "continue"), "root" (prints the bus
// path of the root it was given), "backup <file> <folder>" (starts a copy of the file into the
// folder on a backup server of its own, listening to its Status; at the first progress it prints
// "copying" and stops itself, SIGSTOP, as a listener that stalls; once it runs again it prints
// "readvised" when its server dropped it), "wait" (prints "ready" and stays until it is killed). A command
// whose call fails prints "<command> failed: <number>" and the next command runs.
#include "interfaces/BackupServerEvents.h"
#include "interfaces/EngineClient.h"
#include "platform/automation/EventSink.h"
#include "platform/automation/RemoteObject.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <list>
#include <utility>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (const qv::AttachResult result = qv::EngineClient::attach(); !result) {
        out << "no engine: " << result.reason() << "\n";
        return 2;
    }
    const qv::StowletRef engine = qv::EngineClient::stowlet();
    std::list<qv::EventConnection> listening;
    qv::BackupServerRef backupServer;
    qv::BackupServerEvents backupEvents;
    // Read by the Status handler long after the command that set it up: it lives as long as it.
    bool stalled = false;
    const auto print = [&out](const QString& event, QVariantList& eventArgs) {
        out << event << "(" << eventArgs.value(0).toString() << ")\n";
        out.flush();
        if (event == QLatin1String("Notify") && eventArgs.size() > 2)
            eventArgs[2] = QVariant::fromValue(qint16(qv::slPurgeNotifyResult::PRContinue));
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& command = args.at(i);
        try {
            if (command == QLatin1String("run") && i + 1 < args.size()) {
                engine.SetRun(args.at(++i) == QLatin1String("true"));
                out << "run\n";
            } else if (command == QLatin1String("logging") && i + 1 < args.size()) {
                engine.SetLogging(args.at(++i));
                out << engine.Logging() << "\n";
            } else if (command == QLatin1String("notify")) {
                const qv::PurgeNotifyDetails details { 3, QStringLiteral("MailItem"),
                    QStringLiteral("\\\\Mailbox\\Inbox"), QStringLiteral("Mail") };
                out << qint32(engine.Notify(qv::SLNotifyType::NTPurgeWarning, details.toVariant())) << "\n";
            } else if (command == QLatin1String("freeze") && i + 1 < args.size()) {
                engine.SetFreeze(args.at(++i) == QLatin1String("true"));
            } else if (command == QLatin1String("listen")) {
                listening.emplace_back(engine.handle(), print);
                listening.emplace_back(engine.Monitor().handle(), print);
            } else if (command == QLatin1String("backup") && i + 2 < args.size()) {
                backupServer = qv::BackupServerRef::create();
                backupEvents.onStatus = [&](qv::SBBackupEvent event, const QString&, bool&) {
                    if (event != qv::SBBackupEvent::BEProgress || std::exchange(stalled, true))
                        return;
                    out << "copying\n";
                    out.flush();
                    ::raise(SIGSTOP);
                };
                backupEvents.onReadvised = [&] {
                    out << "readvised\n";
                    out.flush();
                };
                backupEvents.connect(backupServer);
                backupServer.Add(args.at(i + 1), args.at(i + 2));
                i += 2;
                backupServer.Run();
            } else if (command == QLatin1String("root")) {
                const auto remote = engine.handle().remote();
                out << "root " << (remote ? remote->path() : QStringLiteral("local")) << "\n";
            } else if (command == QLatin1String("wait")) {
                out << "ready\n";
                out.flush();
                return app.exec();
            }
        } catch (const qv::AutomationError& failure) {
            out << command << " failed: " << failure.number() << "\n";
        }
    }
    out.flush();
    qv::EngineClient::detach();
    return 0;
}
