#include "platform/desktop/ServerMessageBox.h"

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/UnansweredPrompts.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <cstdio>

namespace qv {

namespace {

    // The child's arguments after the program: the flag, then the prompt's fields.
    const char* const s_flag = "--qv-server-message-box";
    constexpr int s_fieldCount = 5;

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

    // Runs the child and waits for its answer while the server serves; none when it showed no box.
    std::optional<MessageBox::Button> answerOfChild(const MessageBox::Prompt& prompt)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setReadChannel(QProcess::StandardOutput);
        QEventLoop loop;
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&child, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                loop.quit();
        });
        child.start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(s_flag), prompt.text, prompt.title, QString::number(int(prompt.buttons)),
                QString::number(int(prompt.icon)), QString::number(int(prompt.defaultButton)) });
        if (child.state() != QProcess::NotRunning)
            loop.exec();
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

} // namespace

std::optional<int> ServerMessageBox::showIfAsked(int argc, char** argv)
{
    if (argc != 2 + s_fieldCount || qstrcmp(argv[1], s_flag) != 0)
        return std::nullopt;
    // On the platform the environment names: the session's display.
    QApplication app(argc, argv);
    const QStringList fields = QCoreApplication::arguments().mid(2);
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
