#include "platform/desktop/ServerMessageBox.h"

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/UnansweredPrompts.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace qv {

namespace {

    // The child's arguments after the program: the flag, the server's process, then the prompt's
    // fields.
    const char* const s_flag = "--qv-server-message-box";
    constexpr int s_fieldCount = 6;

    std::function<void(const QString&)>& unshownHandler()
    {
        static std::function<void(const QString&)> s_handler;
        return s_handler;
    }

    void reportUnshown(const QString& text, const QString& why)
    {
        qCCritical(lcDesktop).noquote() << "A message box could not be shown (" + why + "):" << text;
        if (unshownHandler())
            unshownHandler()(text);
    }

    // Whether the session gave the server a display a child can show a box on.
    bool displayGiven()
    {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
            return false;
        return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    }

    void startChild(QProcess& child, const MessageBox::Prompt& prompt)
    {
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setReadChannel(QProcess::StandardOutput);
        child.start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(s_flag), QString::number(QCoreApplication::applicationPid()), prompt.text,
                prompt.title, QString::number(int(prompt.buttons)), QString::number(int(prompt.icon)),
                QString::number(int(prompt.defaultButton)) });
    }

    // The button the ended child answers; none when it showed no box.
    std::optional<MessageBox::Button> answerOf(QProcess& child)
    {
        const QByteArray errors = child.readAllStandardError();
        if (!errors.isEmpty())
            qCWarning(lcDesktop).noquote() << "the message box's process says:" << QString::fromLocal8Bit(errors);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return std::nullopt;
        bool ok = false;
        const int answer = child.readAllStandardOutput().trimmed().toInt(&ok);
        if (!ok || answer < int(MessageBox::Button::Ok) || answer > int(MessageBox::Button::No))
            return std::nullopt;
        return MessageBox::Button(answer);
    }

    // Runs the child and waits for its answer while the server serves; none when it showed no box.
    std::optional<MessageBox::Button> answerOfChild(const MessageBox::Prompt& prompt)
    {
        QProcess child;
        QEventLoop loop;
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&child, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                loop.quit();
        });
        startChild(child, prompt);
        if (child.state() != QProcess::NotRunning)
            loop.exec();
        return answerOf(child);
    }

    // The boxes up that nobody waits for, by their text.
    QHash<QString, QProcess*>& tellingBoxes()
    {
        static QHash<QString, QProcess*> s_boxes;
        return s_boxes;
    }

    // The server is ending in order: its boxes go with it.
    void closeTellingBoxes()
    {
        for (QProcess* child : std::exchange(tellingBoxes(), {})) {
            QObject::disconnect(child, nullptr, nullptr, nullptr);
            child->kill();
            child->waitForFinished(1000);
            delete child;
        }
    }

    // Shows a box that only tells, unless one of the same text is up; the server does not wait.
    void tell(const MessageBox::Prompt& prompt)
    {
        if (tellingBoxes().contains(prompt.text))
            return;
        static const QMetaObject::Connection closedAtQuit = QObject::connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(), &closeTellingBoxes);
        auto* child = new QProcess;
        tellingBoxes().insert(prompt.text, child);
        const QString text = prompt.text;
        const auto ended = [child, text](bool shown) {
            if (tellingBoxes().value(text) != child)
                return;
            tellingBoxes().remove(text);
            child->deleteLater();
            if (!shown)
                reportUnshown(text, QStringLiteral("its process could not open the display or ended"));
        };
        QObject::connect(child, &QProcess::finished, child, [child, ended] { ended(answerOf(*child).has_value()); });
        QObject::connect(child, &QProcess::errorOccurred, child, [ended](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(false);
        });
        startChild(*child, prompt);
    }

} // namespace

std::optional<int> ServerMessageBox::showIfAsked(int argc, char** argv)
{
    if (argc != 2 + s_fieldCount || qstrcmp(argv[1], s_flag) != 0)
        return std::nullopt;
    // The box ends with the server that asked for it, however that ends; one whose server has
    // ended already shows nothing.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (QByteArray(argv[2]).toLongLong() != qint64(::getppid()))
        return 1;
    // On the platform the environment names: the session's display.
    QApplication app(argc, argv);
    const QStringList fields = QCoreApplication::arguments().mid(3);
    const MessageBox::Button answer = MessageBox::show(fields.at(0), MessageBox::Buttons(fields.at(2).toInt()),
        fields.at(1), MessageBox::Icon(fields.at(3).toInt()), MessageBox::Button(fields.at(4).toInt()));
    std::printf("%d\n", int(answer));
    std::fflush(stdout);
    return 0;
}

MessageBox::Button ServerMessageBox::show(const MessageBox::Prompt& prompt)
{
    if (!displayGiven()) {
        UnansweredPrompts::report(QStringLiteral("message box \"%1\"").arg(prompt.text));
        reportUnshown(prompt.text, QStringLiteral("the server has no display"));
        return MessageBox::safeAnswer(prompt.buttons);
    }
    // A box that only tells holds nothing up: no call waits on a person reading it.
    if (prompt.buttons == MessageBox::Buttons::Ok) {
        tell(prompt);
        return MessageBox::Button::Ok;
    }
    if (const std::optional<MessageBox::Button> answer = answerOfChild(prompt))
        return *answer;
    reportUnshown(prompt.text, QStringLiteral("its process could not open the display or ended"));
    return MessageBox::safeAnswer(prompt.buttons);
}

void ServerMessageBox::setUnshownHandler(std::function<void(const QString&)> handler)
{
    unshownHandler() = std::move(handler);
}

} // namespace qv
