// A call that ran out its bound, answered late with an object: the caller takes the late answer in
// and gives the object back, so that its server holds nothing for it and may end. This test process
// serves; a second process is the caller, with a short call bound.
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationObject.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

constexpr int waitMsecs = 60000;

class Item : public AutomationObject
{
    Q_OBJECT
};

// Its HandOut answers once the caller has stopped waiting for it: it reads the caller's output
// meanwhile, without serving anything else, as a server that is stopped would.
class Desk : public AutomationObject
{
    Q_OBJECT
public:
    static inline QProcess* s_caller = nullptr;
    static inline QByteArray s_callerSaid;

    Q_INVOKABLE qv::ObjectHandle HandOut()
    {
        while (!s_callerSaid.contains("outwaited") && s_caller->waitForReadyRead(waitMsecs))
            s_callerSaid += s_caller->readAllStandardOutput();
        return std::make_shared<Item>()->handle();
    }
};

TEST(LateAnswerBusTest, TheObjectOfALateAnswerIsGivenBack)
{
    AutomationBus& bus = AutomationBus::instance();
    bus.registerClass(QStringLiteral("QVLateAnswerTest"), QStringLiteral("Desk"), [] { return std::make_shared<Desk>(); });
    QString error;
    ASSERT_TRUE(bus.registerServer(QStringLiteral("QVLateAnswerTest"), &error)) << error.toStdString();

    QProcess caller;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_CALL_BOUND_MS"), QStringLiteral("1000"));
    caller.setProcessEnvironment(environment);
    Desk::s_caller = &caller;
    caller.start(QStringLiteral(QV_LATE_ANSWER_PEER), {});
    ASSERT_TRUE(caller.waitForStarted());

    // The caller made the desk, ran out its bound on HandOut and let go of the desk; the late answer
    // gave it an item, which it gives back too.
    ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        Desk::s_callerSaid += caller.readAllStandardOutput();
                        return Desk::s_callerSaid.contains("outwaited");
                    },
                    waitMsecs))
        << Desk::s_callerSaid.toStdString() << caller.readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bus.exportedObjectCount() == 0; }, waitMsecs))
        << "the caller still holds " << bus.exportedObjectCount() << " objects";
    EXPECT_EQ(caller.state(), QProcess::Running) << caller.readAllStandardError().toStdString();
    caller.kill();
    caller.waitForFinished();
    Desk::s_caller = nullptr;
}

} // namespace

#include "LateAnswerBusTest.moc"
