// Events raised to sinks of the same process: order, by-reference arguments and disconnection.
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Raises an event from a local object and watches how the connected sinks are called. A call by
// name starts the event, and its result is the argument as the sinks left it, so their combined
// effect can be read from the return value. The number of connected sinks is checked beside the
// deliveries.
class Raiser : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QVariant Fire(const QVariant& value)
    {
        QVariantList args{ value };
        raise(QStringLiteral("Changed"), args);
        return args.first();
    }
};

TEST(AutomationObjectTest, EverySinkSeesTheEventInConnectionOrderWithByReferenceArguments)
{
    auto raiser = std::make_shared<Raiser>();
    QStringList order;
    EventConnection first(raiser->handle(), [&](const QString&, QVariantList& args) {
        order << QStringLiteral("first");
        args[0] = args[0].toInt() * 3;
    });
    EventConnection second(raiser->handle(), [&](const QString&, QVariantList& args) {
        order << QStringLiteral("second");
        args[0] = args[0].toInt() + 1;
    });
    // The first sink makes 6 of the 2 and the second makes 7 of that; the reverse order would give
    // 9.
    EXPECT_EQ(raiser->handle().call(QStringLiteral("Fire"), { 2 }).toInt(), 7);
    EXPECT_EQ(order, (QStringList{ QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_EQ(raiser->sinkCount(), 2);
}

TEST(AutomationObjectTest, ASinkThatDisconnectsAnotherDuringTheEventStopsItsDelivery)
{
    auto raiser = std::make_shared<Raiser>();
    int secondCalls = 0;
    // Declared before first, whose sink refers to it, but connected after it: sinks run in
    // connection order, so the other one must come first to disconnect this one in time.
    EventConnection second;
    EventConnection first(raiser->handle(), [&](const QString&, QVariantList&) { second.disconnect(); });
    second = EventConnection(raiser->handle(), [&](const QString&, QVariantList&) { ++secondCalls; });
    raiser->handle().call(QStringLiteral("Fire"), { 1 });
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(raiser->sinkCount(), 1);
}

TEST(AutomationObjectTest, AdviseNeedsASink)
{
    auto raiser = std::make_shared<Raiser>();
    EXPECT_THROW(raiser->handle().advise(ObjectHandle()), AutomationError);
    QVariantList unknownCookie{ 42 };
    // Nothing is connected, so no cookie is known; the answer is false and not an exception.
    EXPECT_FALSE(raiser->invoke(QString(), InvokeKind::Unadvise, unknownCookie).toBool());
}

} // namespace

#include "AutomationObjectTest.moc"
