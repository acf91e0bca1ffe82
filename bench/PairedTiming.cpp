/*
 * Collects nanosecond samples for a figure and its anchor, then reduces each set to a median and a
 * 99th percentile. A benchmark function holds one PairedTiming for its loop, and the destructor
 * turns the samples into counters and one entry of a list shared by the whole process. The summary
 * prints from that list, so it has to come after the benchmark functions have returned.
 */
#include "bench/PairedTiming.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace qv::bench {

namespace {

    struct Line
    {
        QString figure;
        QString anchor;
        // Points at a string literal, so copying or erasing a Line frees nothing.
        const char* unit;
        double median;
        double p99;
        double anchorMedian;
        double anchorP99;
    };

    std::vector<Line>& lines()
    {
        static std::vector<Line> s_lines;
        return s_lines;
    }

    double nanoseconds(const std::function<void()>& work)
    {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed());
    }

    // Takes a copy because sorting must not disturb the caller's run order. The values must not be
    // empty: with none, the even branch would index before the start.
    double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    // Nearest rank: with fewer than a hundred runs this is the slowest one.
    double p99(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        // Rounds 99% of the count up in whole numbers: 40 runs give rank 40, 200 runs give rank
        // 198. The rank counts from one, hence the subtraction below.
        const size_t rank = (values.size() * 99 + 99) / 100;
        return values[std::max<size_t>(rank, 1) - 1];
    }

} // namespace

PairedTiming::PairedTiming(benchmark::State& state, QString figureName, QString anchorName, Unit unit)
    : m_state(state)
    , m_figureName(std::move(figureName))
    , m_anchorName(std::move(anchorName))
    , m_unit(unit)
{
}

PairedTiming::~PairedTiming()
{
    // Keeps empty sample sets away from median() and p99(), and a benchmark already marked as
    // failed out of the summary.
    if (m_figure.empty() || m_anchor.empty() || m_state.error_occurred())
        return;
    // Nanoseconds per reported unit: 2,500,000 ns becomes 2.5 ms or 2500 us.
    const double scale = m_unit == Unit::Milliseconds ? 1e6 : 1e3;
    Line line { m_figureName, m_anchorName, m_unit == Unit::Milliseconds ? "ms" : "us", median(m_figure) / scale,
        p99(m_figure) / scale, median(m_anchor) / scale, p99(m_anchor) / scale };
    m_state.counters["median"] = line.median;
    m_state.counters["p99"] = line.p99;
    m_state.counters["anchor_median"] = line.anchorMedian;
    m_state.counters["anchor_p99"] = line.anchorP99;
    m_state.counters["ratio"] = line.median / line.anchorMedian;
    m_state.counters["p99_ratio"] = line.p99 / line.anchorP99;
    // A benchmark function runs more than once while the library settles its iteration count;
    // the last run stands.
    auto& all = lines();
    // The figure's name alone is the key, so two benchmarks sharing a name would leave one line.
    all.erase(
        std::remove_if(all.begin(), all.end(), [&](const Line& l) { return l.figure == line.figure; }), all.end());
    all.push_back(line);
}

void PairedTiming::run(const std::function<void()>& figure, const std::function<void()>& anchor)
{
    double figureNs = 0;
    // The count of figure samples so far picks the order, so samples from timeFigure() or
    // recordFigure() shift it too.
    if (m_figure.size() % 2 == 0) {
        figureNs = nanoseconds(figure);
        m_anchor.push_back(nanoseconds(anchor));
    } else {
        m_anchor.push_back(nanoseconds(anchor));
        figureNs = nanoseconds(figure);
    }
    m_figure.push_back(figureNs);
    // The library expects seconds. The anchor's time is left out, so it doesn't count towards a
    // minimum time.
    m_state.SetIterationTime(figureNs / 1e9);
}

void PairedTiming::timeFigure(const std::function<void()>& figure)
{
    const double ns = nanoseconds(figure);
    m_figure.push_back(ns);
    m_state.SetIterationTime(ns / 1e9);
}

void PairedTiming::timeAnchor(const std::function<void()>& anchor)
{
    m_anchor.push_back(nanoseconds(anchor));
}

void PairedTiming::recordFigure(double nanoseconds)
{
    m_figure.push_back(nanoseconds);
}

void PairedTiming::recordAnchor(double nanoseconds)
{
    m_anchor.push_back(nanoseconds);
}

void PairedTiming::printSummary()
{
    if (lines().empty())
        return;
    std::printf("\nEach figure beside its anchor, timed alternately in this run:\n");
    std::printf("%-52s %12s %12s  %-28s %12s %12s %8s %8s\n", "figure", "median", "p99", "anchor", "median", "p99",
        "ratio", "p99 ratio");
    for (const Line& l : lines()) {
        std::printf("%-52s %9.3f %-2s %9.3f %-2s  %-28s %9.3f %-2s %9.3f %-2s %8.2f %8.2f\n", qPrintable(l.figure),
            l.median, l.unit, l.p99, l.unit, qPrintable(l.anchor), l.anchorMedian, l.unit, l.anchorP99, l.unit,
            l.median / l.anchorMedian, l.p99 / l.anchorP99);
    }
    std::fflush(stdout);
}

void PairedTiming::runAll(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
}

} // namespace qv::bench
