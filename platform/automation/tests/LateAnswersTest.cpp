// The late answers a process watches are capped: past the cap the oldest are given up, and only the
// answers still watched are taken in.
#include "platform/automation/LateAnswers.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A call answered already, whose answer carries its number.
QDBusPendingCall answeredCall(int number)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.qv.Peer"), QStringLiteral("/org/qv/1"), QStringLiteral("org.qv.Object"), QStringLiteral("HandOut"));
    return QDBusPendingCall::fromCompletedCall(call.createReply(QVariantList { number }));
}

TEST(LateAnswersTest, PastTheCapTheOldestAreGivenUp)
{
    LateAnswers answers(3);
    QList<int> taken;
    for (int number = 1; number <= 5; ++number)
        answers.watch(answeredCall(number), [&](const QDBusMessage& reply) { taken.append(reply.arguments().value(0).toInt()); });
    EXPECT_EQ(answers.count(), 3);

    // The answers come from the event loop: only the three watched are taken in, each once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.count() == 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(taken, (QList<int> { 3, 4, 5 }));
}

} // namespace
