// A second client process for the error log's bus test: it attaches like every program, notes
// its start, then logs each "log <text>" line read from its input and answers "done"; "listen"
// makes it a viewer that counts the NewEntry events it hears, and "heard" prints that count (a
// viewer that the error log dropped prints "readvised" once it has advised again);
// "flood <n> [<commands>]" logs n lines as fast as the error log takes them, a window of calls in
// flight at a time, then runs the commands (separated by " ; ") and answers "flooded";
// "paced <n> <ms> <text>" logs n lines of text ("%1" in it becomes the line's number), one every
// ms milliseconds, then answers "paced"; "path <file>" sets the error log's file;
// "stall <pid> <ms>" stops the process pid for ms milliseconds; "stop <pid>" stops it until
// "cont <pid>" lets it go on, which answers "continued" and the moment (steady clock, ms);
// "remove <file>" removes a file; "after <ms> <command>" runs the command that much later; "quit"
// notes its stop and lets go of the error log. As a person or another program changes the log's
// files: "fill <file> [+]<bytes>" puts another file of that many bytes (or that many more than the
// file has) in the file's place, lines that are no entries; "link <target> <link>" makes link a
// symbolic link to target in place of what it was; "rename <from> <to>"; "append <file> <text>"
// adds the text ("\r" and "\n" in it become CR and LF); "cuts <n> <file>" cuts the file to nothing
// and logs "cut <i>", n times, then answers "cut". Between lines it serves the bus.
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/EventSink.h"
#include "platform/automation/RemoteObject.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Logs count lines through the error log's own D-Bus method, keeping up to window calls in flight
// so that the flood is not held to one round trip a line; calls done() once every line is answered.
class Flood : public QObject
{
public:
    Flood(const qv::RemoteObject& error, int count, std::function<void()> done)
        : m_owner(error.owner())
        , m_path(error.path())
        , m_count(count)
        , m_done(std::move(done))
    {
        for (int i = 0; i < window && m_sent < m_count; ++i)
            sendNext();
    }

private:
    static constexpr int window = 32;

    void sendNext()
    {
        ++m_sent;
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_owner, m_path, QStringLiteral("org.qv.Automation.Error"), QStringLiteral("Log"));
        call << QStringLiteral("TestClient") << QStringLiteral("Main") << QStringLiteral("Flood")
             << QStringLiteral("line %1 of %2").arg(m_sent).arg(m_count) << qint16(0) << QString();
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (finished->isError())
                std::cout << "failed " << finished->error().message().toStdString() << std::endl;
            ++m_answered;
            if (m_sent < m_count)
                sendNext();
            else if (m_answered == m_count)
                m_done();
        });
    }

    QString m_owner;
    QString m_path;
    int m_count;
    std::function<void()> m_done;
    int m_sent = 0;
    int m_answered = 0;
};

// Logs count lines through the error log's client, one every pauseMs, the next only once the
// last has returned; calls done() after the last.
class PacedLines : public QObject
{
public:
    PacedLines(int count, int pauseMs, QString text, std::function<void()> done)
        : m_count(count)
        , m_text(std::move(text))
        , m_done(std::move(done))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(pauseMs);
        connect(&m_timer, &QTimer::timeout, this, &PacedLines::logNext);
        m_timer.start();
    }

private:
    void logNext()
    {
        ++m_logged;
        qv::ErrorLogClient::log(QStringLiteral("TestClient"), QStringLiteral("Main"), QStringLiteral("Command"),
            QString(m_text).replace(QStringLiteral("%1"), QString::number(m_logged)));
        if (m_logged < m_count)
            m_timer.start();
        else
            m_done();
    }

    int m_count;
    QString m_text;
    std::function<void()> m_done;
    int m_logged = 0;
    QTimer m_timer;
};

// Puts a file of size bytes of lines that are no entries of the log in the place of path, in one
// step, as a person restoring another copy of a file does.
void fill(const QString& path, qint64 size)
{
    QByteArray bytes;
    for (int i = 1; bytes.size() < size; ++i)
        bytes += "not an entry " + QByteArray::number(i) + " of another file\r\n";
    bytes.truncate(size);
    const QString aside = path + QStringLiteral(".new");
    QFile file(aside);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == size && file.flush())
        std::rename(QFile::encodeName(aside), QFile::encodeName(path));
}

// Makes link a symbolic link to target in one step, whatever link was before.
void link(const QString& target, const QString& link)
{
    const QString aside = link + QStringLiteral(".link");
    QFile::remove(aside);
    if (QFile::link(target, aside))
        std::rename(QFile::encodeName(aside), QFile::encodeName(link));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString component = QStringLiteral("TestClient");
    if (const qv::AttachResult result = qv::ErrorLogClient::attach(); !result) {
        std::cout << "failed " << result.reason().toStdString() << std::endl;
        return 1;
    }
    qv::ErrorLogClient::noteStart(component);
    std::cout << "ready" << std::endl;
    int heard = 0;
    std::unique_ptr<qv::EventConnection> listening;
    QByteArray pending;
    std::unique_ptr<Flood> flood;
    std::unique_ptr<PacedLines> paced;
    std::function<void(const QByteArray&)> handle;
    handle = [&](const QByteArray& line) {
        if (line == "listen") {
            listening = std::make_unique<qv::EventConnection>(
                qv::ErrorLogClient::errorObject(), [&](const QString&, QVariantList&) { ++heard; },
                [] { std::cout << "readvised" << std::endl; });
            std::cout << "listening" << std::endl;
        } else if (line == "heard") {
            // A round trip to the error log first: events that came while this process was
            // stopped are ahead of its answer, and are handled before it.
            qv::ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath"));
            std::cout << "heard " << heard << std::endl;
        } else if (line.startsWith("log ")) {
            qv::ErrorLogClient::log(
                component, QStringLiteral("Main"), QStringLiteral("Command"), QString::fromUtf8(line.mid(4)));
            std::cout << "done" << std::endl;
        } else if (line.startsWith("flood ")) {
            const qsizetype then = line.indexOf(' ', 6);
            const QList<QByteArray> commands = then < 0 ? QList<QByteArray>() : line.mid(then + 1).split(';');
            flood = std::make_unique<Flood>(*qv::ErrorLogClient::errorObject().remote(),
                line.mid(6, then < 0 ? -1 : then - 6).toInt(), [&handle, commands] {
                    for (const QByteArray& command : commands)
                        handle(command.trimmed());
                    std::cout << "flooded" << std::endl;
                });
        } else if (line.startsWith("paced ")) {
            const QList<QByteArray> words = line.split(' ');
            paced = std::make_unique<PacedLines>(words.value(1).toInt(), words.value(2).toInt(),
                QString::fromUtf8(line.mid(line.indexOf(' ', line.indexOf(' ', 6) + 1) + 1)),
                [] { std::cout << "paced" << std::endl; });
        } else if (line.startsWith("path ")) {
            qv::ErrorLogClient::errorObject().let(QStringLiteral("LogFilePath"), QString::fromUtf8(line.mid(5)));
            std::cout << "path set" << std::endl;
        } else if (line.startsWith("stall ")) {
            const QList<QByteArray> words = line.split(' ');
            const pid_t pid = pid_t(words.value(1).toInt());
            ::kill(pid, SIGSTOP);
            QTimer::singleShot(words.value(2).toInt(), &app, [pid] { ::kill(pid, SIGCONT); });
        } else if (line.startsWith("stop ")) {
            ::kill(pid_t(line.mid(5).toInt()), SIGSTOP);
        } else if (line.startsWith("cont ")) {
            ::kill(pid_t(line.mid(5).toInt()), SIGCONT);
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::cout << "continued " << std::chrono::duration_cast<std::chrono::milliseconds>(now).count()
                      << std::endl;
        } else if (line.startsWith("remove ")) {
            QFile::remove(QString::fromUtf8(line.mid(7)));
        } else if (line.startsWith("fill ")) {
            const QList<QByteArray> words = line.split(' ');
            const QString path = QString::fromUtf8(words.value(1));
            const QByteArray size = words.value(2);
            fill(path, size.toLongLong() + (size.startsWith('+') ? QFileInfo(path).size() : 0));
        } else if (line.startsWith("link ")) {
            const QList<QByteArray> words = line.split(' ');
            link(QString::fromUtf8(words.value(1)), QString::fromUtf8(words.value(2)));
        } else if (line.startsWith("rename ")) {
            const QList<QByteArray> words = line.split(' ');
            std::rename(words.value(1).constData(), words.value(2).constData());
        } else if (line.startsWith("append ")) {
            const qsizetype text = line.indexOf(' ', 7) + 1;
            QFile file(QString::fromUtf8(line.mid(7, text - 8)));
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write(line.mid(text).replace("\\r", "\r").replace("\\n", "\n"));
        } else if (line.startsWith("cuts ")) {
            const QList<QByteArray> words = line.split(' ');
            const QString path = QString::fromUtf8(words.value(2));
            for (int i = 1; i <= words.value(1).toInt(); ++i) {
                QFile::resize(path, 0);
                qv::ErrorLogClient::log(component, QStringLiteral("Main"), QStringLiteral("Command"),
                    QStringLiteral("cut %1").arg(i));
            }
            std::cout << "cut" << std::endl;
        } else if (line.startsWith("after ")) {
            const qsizetype command = line.indexOf(' ', 6) + 1;
            QTimer::singleShot(line.mid(6, command - 7).toInt(), &app, [&handle, later = line.mid(command)] {
                handle(later);
            });
        } else if (line == "quit") {
            app.quit();
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            handle(line);
        }
    });
    app.exec();
    paced.reset();
    flood.reset();
    listening.reset();
    qv::ErrorLogClient::noteStop(component);
    qv::ErrorLogClient::detach();
    return 0;
}
