// Round trips of the automation layer against a bare D-Bus call in the same run, event delivery
// to one and three listeners, and a local call through the same handle. Each figure reports the
// median and 99th percentile of single calls; the remote calls also report the bare round trip's
// median (anchor_us) and their ratio to it.
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"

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

// The median of the bare round trip, measured first in the same run.
double s_anchorMicros = 0;

// Times each call and reports the median and the 99th percentile in microseconds, and against the
// anchor when there is one.
template <typename Call> double timeCalls(benchmark::State& state, Call&& call)
{
    std::vector<double> micros;
    micros.reserve(100000);
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        call();
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    const double median = micros[micros.size() / 2];
    if (s_anchorMicros > 0) {
        state.counters["anchor_us"] = s_anchorMicros;
        state.counters["ratio"] = median / s_anchorMicros;
    }
    return median;
}

ObjectHandle sharedSource()
{
    static ObjectHandle connector = ObjectHandle::create(server, QStringLiteral("Connector"));
    static ObjectHandle source = toHandle(connector.get(QStringLiteral("SharedSource")));
    return source;
}

void BM_BareDBusPing(benchmark::State& state)
{
    sharedSource(); // the server is running
    const QString owner = AutomationBus::instance().connection().interface()->serviceOwner(AutomationBus::serviceName(server));
    const QDBusMessage ping = QDBusMessage::createMethodCall(owner, QStringLiteral("/org/qv/Automation"),
                                                             QStringLiteral("org.qv.Automation1"), QStringLiteral("Ping"));
    QDBusConnection bus = AutomationBus::instance().connection();
    s_anchorMicros = 0;
    s_anchorMicros = timeCalls(state, [&] { benchmark::DoNotOptimize(bus.call(ping)); });
}

void BM_RemotePropertyGet(benchmark::State& state)
{
    const ObjectHandle source = sharedSource();
    timeCalls(state, [&] { benchmark::DoNotOptimize(source.get(QStringLiteral("Value"))); });
}

void BM_RemoteMethodWithArguments(benchmark::State& state)
{
    const ObjectHandle source = sharedSource();
    const QVariantList args{ QStringLiteral("some text"), 42 };
    timeCalls(state, [&] { benchmark::DoNotOptimize(source.call(QStringLiteral("Echo"), { QVariant(args) })); });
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
    timeCalls(state, [&] { benchmark::DoNotOptimize(source.call(QStringLiteral("Fire"), { 0 })); });
}

void BM_LocalPropertyGet(benchmark::State& state)
{
    const ObjectHandle local(std::make_shared<Local>());
    s_anchorMicros = 0; // no anchor for a call that stays in the process
    timeCalls(state, [&] { benchmark::DoNotOptimize(local.get(QStringLiteral("Value"))); });
}

BENCHMARK(BM_BareDBusPing)->MinTime(1.0);
BENCHMARK(BM_RemotePropertyGet)->MinTime(1.0);
BENCHMARK(BM_RemoteMethodWithArguments)->MinTime(1.0);
BENCHMARK(BM_EventToListeners)->Arg(1)->Arg(3)->MinTime(1.0);
BENCHMARK(BM_LocalPropertyGet);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "AutomationBench.moc"
