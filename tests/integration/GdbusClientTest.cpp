// The servers driven from outside: gdbus, a client built without any of this project's code,
// calls the test server and the real servers on the private bus, and the answers are checked in
// gdbus's own text form.
#include "platform/automation/AutomationBus.h"
#include "platform/automation/ObjectHandle.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

using namespace qv;

namespace {

// What one finished child process left behind. The tests compare out with gdbus's exact text and
// use err mainly to explain a failure or to look for an error name.
struct Answer
{
    // Stays -1 unless the process ended normally, so a check for 0 can't pass on a run that was
    // killed or crashed.
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program directly with its argument list and blocks until it ends, for at most 60
// seconds. No shell is involved, so quotes, angle brackets and parentheses in an argument reach
// the program unchanged.
Answer run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    Answer answer;
    if (!process.waitForFinished(60000)) {
        // kill() only asks for the end. The second wait lets the process really finish before the
        // QProcess is destroyed on return.
        process.kill();
        process.waitForFinished();
        answer.err = QStringLiteral("timed out");
        return answer;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1 here.
    answer.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // gdbus ends its answer with a newline. Trimming it lets the tests compare whole strings such
    // as "(int16 42,)".
    answer.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    answer.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return answer;
}

// Builds a "gdbus call" on the session bus. The arguments follow the method name in order, each as
// one piece of GVariant text, for example "<5>" for a variant holding the int 5. The program picks
// the bus name, while the path is passed separately and has to belong to that same program.
Answer gdbusCall(const QString& path, const QString& method, const QStringList& args = {},
    const QString& program = QStringLiteral("QVTestServerA"))
{
    return run(QStringLiteral("gdbus"),
        QStringList { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            AutomationBus::serviceName(program), QStringLiteral("--object-path"), path, QStringLiteral("--method"),
            method }
            + args);
}

// Asks the bus whether somebody owns the program's service name. The question goes to the bus
// itself and not to the server, so asking doesn't start a server that has already ended.
bool isRunning(const QString& program)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(AutomationBus::serviceName(program)).value();
}

// An object of QVTestServerA, which is also the default program of gdbusCall, so tests using this
// path can leave the program out.
const QString sourcePath = QStringLiteral("/org/qv/QVTestServerA/Source");

class GdbusClientTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, and holds up the next test until the four names are gone
    // from the bus, so that it begins with no server left over. The wait is up to 60 seconds for
    // each program, and qWaitFor keeps handling events meanwhile. EXPECT lets the remaining
    // programs be checked when one stays up.
    void TearDown() override
    {
        // Nothing stays held: the servers end by themselves.
        for (const char* program : { "QVTestServerA", "QVStowlet", "QVConfig", "QVErrorLog" })
            EXPECT_TRUE(QTest::qWaitFor([&] { return !isRunning(QString::fromLatin1(program)); }, 60000)) << program;
    }
};

TEST_F(GdbusClientTest, IntrospectionListsMembersWithArgumentNamesPropertiesAndEvents)
{
    const Answer answer = gdbusCall(sourcePath, QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect"));
    ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString();
    // The fragments are matched as exact text, so attribute order and spacing count as well as
    // names and types. Bump shows the form of an argument passed by reference: "value" appears
    // once as "in" and again as "out", after "result".
    for (const char* expected :
        {
            R"xml(<interface name="org.qv.Automation.Source">)xml",
            R"xml(<method name="Echo"><arg name="value" type="v" direction="in"/><arg name="result" type="v" direction="out"/></method>)xml",
            R"xml(<method name="Twice"><arg name="value" type="n" direction="in"/><arg name="result" type="n" direction="out"/></method>)xml",
            R"xml(<method name="Bump"><arg name="value" type="v" direction="in"/><arg name="result" type="v" direction="out"/><arg name="value" type="v" direction="out"/></method>)xml",
            R"xml(<method name="IsSame"><arg name="a" type="(so)" direction="in"/><arg name="b" type="(so)" direction="in"/><arg name="result" type="b" direction="out"/></method>)xml",
            R"xml(<property name="Value" type="i" access="readwrite"><annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/></property>)xml",
            R"xml(<property name="SinkCount" type="i" access="read"><annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/></property>)xml",
            R"xml(<signal name="Changed"><arg name="value" type="v"/></signal>)xml",
            R"xml(<signal name="Notice"><arg name="value" type="v"/><annotation name="org.qv.Automation1.Informational" value="true"/></signal>)xml",
            R"xml(<interface name="org.qv.Automation1.Object">)xml",
        })
        EXPECT_TRUE(answer.out.contains(QString::fromLatin1(expected))) << expected << "\n" << answer.out.toStdString();
}

TEST_F(GdbusClientTest, EveryKindComesBackInItsOwnForm)
{
    // gdbus's text of a value sent to Echo, and that the server took it as the kind it names.
    struct Case
    {
        const char* sent;
        const char* kind;
    };
    // The text sent is also the text expected back, so it has to be written just as gdbus prints
    // it: int16 and int64 carry their type name, while a plain 70000 is an int. Kinds for which
    // D-Bus has no type of their own travel as a pair of a name and a variant, as in ('Date',
    // <45000.75>).
    const Case cases[] = {
        { "<'text é'>", "QString" },
        { "<true>", "bool" },
        { "<byte 0x10>", "uchar" },
        { "<int16 -5>", "short" },
        { "<70000>", "int" },
        { "<int64 1099511627776>", "qlonglong" },
        { "<2.25>", "double" },
        { "<('Single', <1.5>)>", "float" },
        { "<('Currency', <int64 123456>)>", "qv::Currency" },
        { "<('Decimal', <'-1.50'>)>", "qv::Decimal" },
        { "<('Date', <45000.75>)>", "qv::AutomationDate" },
        { "<('Empty', <''>)>", "Empty" },
        { "<('Null', <''>)>", "std::nullptr_t" },
        { "<[<1>, <'a'>, <[<int16 3>]>]>", "QVariantList" },
        { "<('Counter', {'Name': <'NewItems'>, 'Value': <42>})>", "qv::Record" },
    };
    for (const Case& c : cases) {
        const QString sent = QString::fromUtf8(c.sent);
        const Answer echoed = gdbusCall(sourcePath, QStringLiteral("org.qv.Automation.Source.Echo"), { sent });
        // gdbus prints the reply as a tuple, and a tuple of one has a trailing comma: "<true>"
        // comes back as "(<true>,)". Comparing the whole text means that '-1.50' has to keep its
        // last zero.
        EXPECT_EQ(echoed.out, QStringLiteral("(%1,)").arg(sent)) << c.sent << " " << echoed.err.toStdString();
        // The echo alone can't tell whether the server turned the value into its own type or just
        // passed the D-Bus form through. KindName gets the same text and names the C++ type the
        // server saw.
        const Answer kind = gdbusCall(sourcePath, QStringLiteral("org.qv.Automation.Source.KindName"), { sent });
        EXPECT_EQ(kind.out, QStringLiteral("('%1',)").arg(QString::fromLatin1(c.kind))) << c.sent;
    }
}

TEST_F(GdbusClientTest, TypedMembersByReferencePropertiesCreateAndErrors)
{
    struct Case
    {
        QString path;
        QString method;
        QStringList args;
        QString answer;
    };
    // Twice takes an int16, as its introspection says, so gdbus can send a bare "21" as that type.
    // The answer shows the type again: 21 doubled is "(int16 42,)".
    const QList<Case> cases {
        { sourcePath, QStringLiteral("org.qv.Automation.Source.Twice"), { QStringLiteral("21") },
            QStringLiteral("(int16 42,)") },
        // The result, then the argument as the member left it.
        { sourcePath, QStringLiteral("org.qv.Automation.Source.Bump"), { QStringLiteral("<5>") },
            QStringLiteral("(<('Empty', <''>)>, <6>)") },
        { sourcePath, QStringLiteral("org.freedesktop.DBus.Properties.Get"), { QString(), QStringLiteral("Value") },
            QStringLiteral("(<0>,)") },
        { sourcePath, QStringLiteral("org.qv.Automation1.Object.TypeName"), {}, QStringLiteral("('Source',)") },
        { QStringLiteral("/org/qv/QVTestServerA/Connector/SharedSource"),
            QStringLiteral("org.qv.Automation.Source.Inform"), { QStringLiteral("<7>") }, QStringLiteral("(<7>,)") },
    };
    for (const Case& c : cases) {
        const Answer answer = gdbusCall(c.path, c.method, c.args);
        EXPECT_EQ(answer.out, c.answer) << c.method.toStdString() << " " << answer.err.toStdString();
    }

    const Answer created = gdbusCall(QStringLiteral("/org/qv/Automation"), QStringLiteral("org.qv.Automation1.Create"),
        { QStringLiteral("QVTestServerA"), QStringLiteral("Item") });
    // The new object comes back as a pair of the owner's unique bus name and an object path. Both
    // contain numbers that differ from run to run, so the pattern fixes the shape and leaves the
    // digits open. The anchors rule out extra text around it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\(\(':1\.\d+', objectpath '/org/qv/Automation/\d+'\),\)$)"))
                    .match(created.out)
                    .hasMatch())
        << created.out.toStdString() << created.err.toStdString();

    // An unknown member has to come back as the automation error with number 438. gdbus puts words
    // of its own around the error, so the text is searched for and not compared whole.
    const Answer missing = gdbusCall(sourcePath, QStringLiteral("org.qv.Automation.Source.NoSuchMember"));
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("org.qv.Automation1.Error: Error 438: ")))
        << missing.err.toStdString();
}

// Calls no client of this project would make, sent as raw D-Bus messages and by gdbus, are refused
// with an automation error like other wrong values, and nothing is done: a number beyond any
// member's range, a value nested 60 variants deep, a listener owned by a name nobody holds, a date
// that is not a number.
TEST_F(GdbusClientTest, MalformedCallsAreRefusedByTheRealServers)
{
    const QString errorPath = QStringLiteral("/org/qv/QVErrorLog/ErrorConnector/Error");
    // Sends a raw message from this process and blocks for up to 60 seconds. The D-Bus types are
    // those of the QVariants passed in, so a test can send values that gdbus or ObjectHandle would
    // not be used for here.
    const auto call = [](const QString& program, const QString& path, const QString& interface, const QString& member,
                          const QVariantList& args) {
        QDBusMessage message
            = QDBusMessage::createMethodCall(AutomationBus::serviceName(program), path, interface, member);
        message.setArguments(args);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 60000);
    };
    // Starts with a string and wraps it 60 times, each round putting the previous value inside a
    // new variant.
    QVariant nested = QStringLiteral("deep");
    for (int i = 0; i < 60; ++i)
        nested = QVariant::fromValue(QDBusVariant(nested));
    // Builds by hand the same pair that the Echo test writes as ('Date', <45000.75>), but with NaN
    // as the number. The begin and end calls have to enclose both fields for them to travel as one
    // structure.
    QDBusArgument notADate;
    notADate.beginStructure();
    notADate << QStringLiteral("Date") << QDBusVariant(std::numeric_limits<double>::quiet_NaN());
    notADate.endStructure();
    // The error text is compared only up to the number, a colon and a space, so the wording after
    // it may change. The number depends on the value: the largest qint64 gives error 13, the
    // largest quint64 and the NaN date give error 6.
    const struct
    {
        const char* what;
        QString program;
        QString path;
        QString interface;
        QString member;
        QVariantList args;
        const char* error;
    } refused[] = {
        { "a 64-bit number field", "QVErrorLog", errorPath, "org.qv.Automation.Error", "Log",
            { "Shell", "Terminal", "raw", "too big", QVariant::fromValue(std::numeric_limits<qint64>::max()), "" },
            "Error 13: " },
        { "a 64-bit unsigned number field", "QVErrorLog", errorPath, "org.qv.Automation.Error", "Log",
            { "Shell", "Terminal", "raw", "too big", QVariant::fromValue(std::numeric_limits<quint64>::max()), "" },
            "Error 6: " },
        { "60 nested variants", "QVErrorLog", errorPath, "org.qv.Automation.Error", "Log",
            { "Shell", "Terminal", "raw", nested, 0, "" }, "Error 13: " },
        { "a date that is not a number", "QVStowlet", "/org/qv/QVStowlet/StowletConnector/Stowlet/History",
            "org.freedesktop.DBus.Properties", "Set",
            { "", "NextBackup", QVariant::fromValue(QDBusVariant(QVariant::fromValue(notADate))) }, "Error 6: " },
    };
    // A refusal has to be an error reply with the automation error's name. Another D-Bus error,
    // such as a timeout or a missing service, fails the name check.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const QDBusMessage reply = call(c.program, c.path, c.interface, c.member, c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.qv.Automation1.Error"));
        EXPECT_TRUE(reply.errorMessage().startsWith(QLatin1String(c.error))) << reply.errorMessage().toStdString();
    }

    // A listener whose owner is not on the bus could never answer: refused, as AddRefFor refuses it.
    for (const char* owner : { ":1.99999", "org.qv.Nobody" }) {
        const QStringList advise { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.qv.QVErrorLog"), QStringLiteral("--object-path"), errorPath, QStringLiteral("--method"),
            QStringLiteral("org.qv.Automation1.Object.Advise"),
            QStringLiteral("('%1', objectpath '/listener')").arg(QLatin1String(owner)) };
        const Answer advised = run(QStringLiteral("gdbus"), advise);
        EXPECT_NE(advised.exitCode, 0) << owner << " " << advised.out.toStdString();
        EXPECT_TRUE(advised.err.contains(QStringLiteral("org.qv.Automation1.Error: Error 5: "))) << advised.err.toStdString();
    }
}

// The README's two commands, as a newcomer pastes them into a terminal.
QStringList readmeCommands()
{
    QFile readme(QStringLiteral(QV_AUTOMATION_README));
    QStringList commands;
    if (readme.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : readme.readAll().split('\n')) {
            if (line.startsWith("    gdbus call "))
                commands.append(QString::fromUtf8(line.trimmed()));
        }
    }
    return commands;
}

// Goes through bash because the README's commands carry shell quoting, which has to be taken off
// as a terminal would do it.
Answer paste(const QString& command)
{
    return run(QStringLiteral("bash"), { QStringLiteral("-c"), command });
}

// The answer of a member that returns nothing: the result is still there, as the Empty pair, just
// as in the answer of Bump.
const QString s_logged = QStringLiteral("(<('Empty', <''>)>,)");

// Pasted one after the other, again and again: each time the store ends once the first command has
// let go of it, and the error log with it, as the second command comes. Each is answered the first
// time.
TEST_F(GdbusClientTest, TheReadmeCommandsWorkAsPasted)
{
    const QStringList commands = readmeCommands();
    ASSERT_EQ(commands.size(), 2);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const Answer read = paste(commands.at(0));
        EXPECT_EQ(read.out, QStringLiteral("(<'Short Date'>,)")) << read.err.toStdString();
        const Answer written = paste(commands.at(1));
        EXPECT_EQ(written.out, s_logged) << written.err.toStdString();
    }

    // The path is asked of the server itself, so the test needn't know where the log is kept. The
    // handle is a temporary and is gone at the end of this statement, so it doesn't hold the
    // server while the file is read.
    const QString logPath = ObjectHandle::create(QStringLiteral("QVErrorLog"), QStringLiteral("ErrorConnector"))
                                .get(QStringLiteral("LogPath"))
                                .toString();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << logPath.toStdString();
    EXPECT_TRUE(log.readAll().contains(" : Application : Shell : Terminal : gdbus : - : Hello from gdbus"));
}

// Each server's README command, run by gdbus over and over, and a call on its documented path sent
// without a pause by another client of the bus, while the server ends again and again (its one
// holder lets go of it): every call is answered the first time, by the server it reached or by the
// one the bus starts next.
TEST_F(GdbusClientTest, CallsThatMeetAServerOnItsWayOutAreAnsweredTheFirstTime)
{
    const QStringList commands = readmeCommands();
    ASSERT_EQ(commands.size(), 2);
    // For each server: the holder object that keeps it up for a while, the README command with its
    // expected answer, and the raw call the second client repeats. The two senders therefore use
    // different calls on the same server.
    const struct
    {
        const char* program;
        const char* holder;
        QString command;
        QString answer;
        QString path;
        QString interface;
        QString member;
        QVariantList args;
    } servers[] = {
        { "QVErrorLog", "ErrorConnector", commands.at(1), s_logged, QStringLiteral("/org/qv/QVErrorLog/ErrorConnector/Error"),
            QStringLiteral("org.qv.Automation.Error"), QStringLiteral("Log"),
            { QStringLiteral("Shell"), QStringLiteral("Terminal"), QStringLiteral("other client"), QStringLiteral("Hello"),
                QVariant::fromValue(qint16(0)), QString() } },
        { "QVConfig", "ConfigConnector", commands.at(0), QStringLiteral("(<'Short Date'>,)"),
            QStringLiteral("/org/qv/QVConfig/ConfigConnector/Cfg"), QStringLiteral("org.qv.Automation.ConfigEntry"),
            QStringLiteral("SetContent"),
            { QVariant::fromValue(QDBusVariant(QStringLiteral("from another client"))), QStringLiteral("Other.Value") } },
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.program);
        QStringList failures;
        int answered = 0;

        // gdbus, as pasted, once after the other.
        bool running = true;
        // Declared outside the handler because one QProcess object is started again for each run.
        // Only one gdbus is therefore running at a time.
        QProcess gdbus;
        const auto pasteAgain = [&] {
            if (running)
                gdbus.start(QStringLiteral("bash"), { QStringLiteral("-c"), server.command });
        };
        // Each run that ends starts the next, so calls keep coming until running turns false. The
        // output has to be read before pasteAgain(), because the same object then belongs to the
        // next run.
        QObject::connect(&gdbus, &QProcess::finished, [&] {
            if (QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed() == server.answer)
                ++answered;
            else
                failures << QStringLiteral("gdbus: ") + QString::fromUtf8(gdbus.readAllStandardError()).trimmed();
            pasteAgain();
        });
        pasteAgain();

        // Another client sending its call, a few always on their way.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other client"));
        ASSERT_TRUE(other.isConnected());
        int onTheirWay = 0;
        QTimer sender;
        sender.setInterval(2);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            // Caps the unanswered calls at 16. The timer fires every 2 ms, so without the cap
            // calls would pile up while a server is ending or starting.
            if (onTheirWay >= 16)
                return;
            QDBusMessage call = QDBusMessage::createMethodCall(AutomationBus::serviceName(QString::fromLatin1(server.program)),
                server.path, server.interface, server.member);
            call.setArguments(server.args);
            ++onTheirWay;
            // The watcher is allocated on the heap because the answer arrives long after this
            // handler has returned. The handler for finished disposes of it.
            auto* watcher = new QDBusPendingCallWatcher(other.asyncCall(call, 60000));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* done) {
                // Counted down for errors as well as answers, since the wait at the end needs the
                // number to come back to 0.
                --onTheirWay;
                if (done->isError())
                    failures << QStringLiteral("other client: ") + done->error().name() + u' ' + done->error().message();
                else
                    ++answered;
                // The watcher is still emitting its signal here, so it may only be deleted later,
                // from the event loop.
                done->deleteLater();
            });
        });
        sender.start();

        // The server's one holder comes and goes: each time it lets go, the server ends.
        for (int end = 0; end < 5; ++end) {
            ObjectHandle holder = ObjectHandle::create(QString::fromLatin1(server.program), QString::fromLatin1(server.holder));
            // qWait runs the event loop, which the timer, the gdbus process and the reply watchers
            // all need. A plain sleep would stop the traffic just when the server is ending. Five
            // rounds of twice 300 ms make about 3 seconds of calls for each server.
            QTest::qWait(300);
            // Assigning an empty handle releases the old one at this point, and not only at the
            // end of the loop body, so the wait that follows covers the server's end.
            holder = ObjectHandle();
            QTest::qWait(300);
        }
        // Both senders are stopped before the wait, otherwise new calls would keep it from
        // finishing. The handlers refer to local variables of this loop, so the last replies have
        // to arrive while those still exist.
        running = false;
        sender.stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return onTheirWay == 0 && gdbus.state() == QProcess::NotRunning; }, 60000));
        // Done only once the replies are in. It also frees the connection name, which the next
        // server's turn uses again.
        QDBusConnection::disconnectFromBus(QStringLiteral("other client"));
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        // An empty list of failures would also result if nothing had been answered at all, so at
        // least one good answer is required.
        EXPECT_GT(answered, 0);
    }
}

} // namespace
