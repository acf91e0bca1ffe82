// Round trips of the automation layer and event delivery to one and three listeners, each beside a
// bare D-Bus call timed alternately with it, and a local call through a handle beside Qt's own
// property read. Each figure reports the median and 99th percentile of single calls.
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"
#include "platform/runtime/Record.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

const QString server = QStringLiteral("QVTestServerA");

class Local : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value)
public:
    int Value() const { return 1; }
};

// Times each call beside its anchor, alternately, and reports the medians, 99th percentiles and ratio.
template <typename Call, typename Anchor>
void timeCalls(benchmark::State& state, const QString& name, const QString& anchorName, Call&& call, Anchor&& anchor)
{
    bench::PairedTiming timing(state, name, anchorName);
    for (auto _ : state)
        timing.run(call, anchor);
}

const QString barePing = QStringLiteral("bare D-Bus ping");

ObjectHandle sharedSource()
{
    static ObjectHandle connector = ObjectHandle::create(server, QStringLiteral("Connector"));
    static ObjectHandle source = toHandle(connector.get(QStringLiteral("SharedSource")));
    return source;
}

void BM_RemotePropertyGet(benchmark::State& state)
{
    const ObjectHandle source = sharedSource();
    const bench::BusPing ping(server);
    timeCalls(
        state, QStringLiteral("remote property get"), barePing,
        [&] { benchmark::DoNotOptimize(source.get(QStringLiteral("Value"))); }, [&] { ping(); });
}

void BM_RemoteMethodWithArguments(benchmark::State& state)
{
    const ObjectHandle source = sharedSource();
    const QVariantList args{ QStringLiteral("some text"), 42 };
    const bench::BusPing ping(server);
    timeCalls(
        state, QStringLiteral("remote method with arguments"), barePing,
        [&] { benchmark::DoNotOptimize(source.call(QStringLiteral("Echo"), { QVariant(args) })); }, [&] { ping(); });
}

// A record of many fields there and back: the time grows with the number of fields, not faster.
void BM_RemoteRecordArgument(benchmark::State& state)
{
    const ObjectHandle source = sharedSource();
    Record record(QStringLiteral("Wide"));
    for (int i = 0; i < state.range(0); ++i)
        record.setField(QStringLiteral("Field%1").arg(i), i);
    const QVariant argument = QVariant::fromValue(record);
    const bench::BusPing ping(server);
    timeCalls(
        state, QStringLiteral("record of %1 fields there and back").arg(state.range(0)), barePing,
        [&] { benchmark::DoNotOptimize(source.call(QStringLiteral("Echo"), { argument })); }, [&] { ping(); });
}

void BM_EventToListeners(benchmark::State& state)
{
    const ObjectHandle source = sharedSource();
    std::vector<std::unique_ptr<EventConnection>> listeners;
    for (int i = 0; i < state.range(0); ++i) {
        listeners.push_back(std::make_unique<EventConnection>(source, [](const QString&, QVariantList& args) {
            args[0] = args[0].toInt() + 1;
        }));
    }
    const bench::BusPing ping(server);
    timeCalls(
        state, QStringLiteral("event to %1 listener(s)").arg(state.range(0)), barePing,
        [&] { benchmark::DoNotOptimize(source.call(QStringLiteral("Fire"), { 0 })); }, [&] { ping(); });
}

void BM_LocalPropertyGet(benchmark::State& state)
{
    const auto object = std::make_shared<Local>();
    const ObjectHandle local(object);
    timeCalls(
        state, QStringLiteral("local property get"), QStringLiteral("QObject::property"),
        [&] { benchmark::DoNotOptimize(local.get(QStringLiteral("Value"))); },
        [&] { benchmark::DoNotOptimize(object->property("Value")); });
}

BENCHMARK(BM_RemotePropertyGet)->MinTime(1.0)->UseManualTime();
BENCHMARK(BM_RemoteMethodWithArguments)->MinTime(1.0)->UseManualTime();
BENCHMARK(BM_RemoteRecordArgument)->Arg(100)->Arg(1000)->MinTime(1.0)->UseManualTime();
BENCHMARK(BM_EventToListeners)->Arg(1)->Arg(3)->MinTime(1.0)->UseManualTime();
BENCHMARK(BM_LocalPropertyGet)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::PairedTiming::runAll(argc, argv);
    return 0;
}

#include "AutomationBench.moc"
