// A person's click, key, scroll and close reach the viewer within about a second while another
// program floods the error log with entries, the viewer's process on two cores, on a virtual display
// whose input comes as a person's does (through the X server's test devices, and the window
// manager's close message). Once with the backlog bounds the error log has, under which it drops a
// viewer that falls behind (and the drop let input through), and once with bounds it does not reach
// during the tries.
#include "errorviewer/tests/ViewerBusFixture.h"

#include "interfaces/ErrorLogClient.h"
#include "tests/support/BusServices.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/ReadyToType.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

#include <sched.h>

using namespace qv;
using namespace qv::test;

namespace {

// How long a person may wait for the window to take a click or a key.
constexpr qint64 s_takenWithinMs = 1000;
// How long a try waits at most for its input to be taken, however late.
constexpr int s_tryBoundMs = 20000;

// Pins every thread of this process, and those it starts later, to two of the cores it may use.
bool pinToTwoCores()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, pinned = 0; cpu < CPU_SETSIZE && pinned < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++pinned;
        }
    }
    bool all = true;
    for (const QString& thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        all = sched_setaffinity(pid_t(thread.toInt()), sizeof two, &two) == 0 && all;
    return all;
}

QStringList pointAt(const QWidget& widget)
{
    const QPoint at = widget.mapToGlobal(widget.rect().center());
    return { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()) };
}

// When each kind of input reached the window last, on the steady clock.
class InputTimes : public QObject
{
public:
    explicit InputTimes(QWidget& window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputTimes() override { QCoreApplication::instance()->removeEventFilter(this); }

    qint64 at(QEvent::Type type) const { return m_times.value(type, 0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == &m_window)
            m_times.insert(event->type(), steadyNow());
        return false;
    }

private:
    QWidget& m_window;
    QHash<int, qint64> m_times;
};

struct FloodBounds
{
    const char* name;
    // The error log's bounds on a listener's backlog (empty: as shipped).
    QString events;
    QString seconds;
};

class ErrorViewerInputTest : public testing::TestWithParam<FloodBounds>, protected ViewerAndClient
{
protected:
    // Whether the client has said that the flood ended.
    bool floodEnded()
    {
        while (client.canReadLine()) {
            if (client.readLine().trimmed() == "flooded")
                m_flooded = true;
        }
        return m_flooded;
    }

    bool m_flooded = false;
};

TEST_P(ErrorViewerInputTest, APersonsInputIsTakenWithinASecondDuringAFlood)
{
    // A call bound of 4 seconds: two seconds into the flood, the error log stops waiting for the
    // viewer's answers and sends it every entry as fast as it takes them.
    setServerEnvironment({ { QStringLiteral("QV_CALL_BOUND_MS"), QStringLiteral("4000") },
        { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), GetParam().events },
        { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), GetParam().seconds } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_CALL_BOUND_MS"), QString() },
            { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() },
            { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() } });
    });
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_TRUE(pinToTwoCores());
    auto* clear = form->findChild<QPushButton*>(QStringLiteral("cmdClear"));
    ASSERT_TRUE(clear);
    ASSERT_TRUE(readyToType(*entries));
    const InputTimes times(*form);
    qint64 clicked = 0;
    QObject::connect(clear, &QPushButton::clicked, [&] { clicked = steadyNow(); });

    client.write("flood 1000000\n");
    // Past the point where the error log stops waiting.
    DisplayInput::runUntil([] { return false; }, 3000);

    struct Try
    {
        const char* what;
        QStringList xdotool;
        std::function<qint64()> takenAt;
    };
    const std::vector<Try> tries {
        { "a click on Clear", pointAt(*clear) + QStringList { "click", "1" }, [&] { return clicked; } },
        { "a key in the box", { QStringLiteral("key"), QStringLiteral("Next") },
            [&] { return times.at(QEvent::KeyPress); } },
        { "a scroll of the box", pointAt(*entries->viewport()) + QStringList { "click", "5" },
            [&] { return times.at(QEvent::Wheel); } },
    };
    for (int round = 0; round < 4; ++round) {
        for (const Try& input : tries) {
            ASSERT_FALSE(floodEnded()) << "the flood ended before " << input.what << " in round " << round;
            const qint64 before = input.takenAt();
            ASSERT_TRUE(DisplayInput::xdotool(input.xdotool)) << input.what;
            const qint64 sent = steadyNow();
            ASSERT_TRUE(DisplayInput::runUntil([&] { return input.takenAt() != before; }, s_tryBoundMs))
                << input.what << " was not taken in round " << round;
            EXPECT_LT(input.takenAt() - sent, s_takenWithinMs) << input.what << " in round " << round;
            DisplayInput::runUntil([] { return false; }, 300);
        }
    }

    // The close box: the window goes at once, and the viewer lets go of the servers once it is done.
    ASSERT_FALSE(floodEnded());
    ASSERT_TRUE(DisplayInput::pressCloseBox(*form));
    const qint64 closeSent = steadyNow();
    EXPECT_TRUE(DisplayInput::runUntil([&] { return !form->isVisible(); }, s_tryBoundMs));
    EXPECT_LT(steadyNow() - closeSent, s_takenWithinMs) << "the close";
    EXPECT_TRUE(DisplayInput::runUntil([] { return !ErrorLogClient::isAttached(); }, s_tryBoundMs)) << "the viewer did not unload";
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

INSTANTIATE_TEST_SUITE_P(ErrorViewerInputBusTest, ErrorViewerInputTest,
    testing::Values(FloodBounds { "AsShipped", {}, {} },
        FloodBounds { "NotDroppedMeanwhile", QStringLiteral("20000"), QStringLiteral("3600") }),
    [](const testing::TestParamInfo<FloodBounds>& info) { return std::string(info.param.name); });

} // namespace
