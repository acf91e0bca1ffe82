// A second client process for the engine's cross-process test: connects like the control panel
// and runs its commands: "run <true|false>", "logging <level>" (prints the level read back),
// "notify" (asks a purge question and prints the answer), "same <entry>" (prints the engine's
// Logging, to show the shared root).
#include "interfaces/EngineClient.h"

#include <QCoreApplication>
#include <QTextStream>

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
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& command = args.at(i);
        if (command == QLatin1String("run") && i + 1 < args.size()) {
            engine.SetRun(args.at(++i) == QLatin1String("true"));
            out << "run\n";
        } else if (command == QLatin1String("logging") && i + 1 < args.size()) {
            engine.SetLogging(args.at(++i));
            out << engine.Logging() << "\n";
        } else if (command == QLatin1String("notify")) {
            const qv::PurgeNotifyDetails details { 3, QStringLiteral("MailItem"), QStringLiteral("\\\\Mailbox\\Inbox"),
                QStringLiteral("Mail") };
            out << qint32(engine.Notify(qv::SLNotifyType::NTPurgeWarning, details.toVariant())) << "\n";
        }
    }
    out.flush();
    qv::EngineClient::detach();
    return 0;
}
