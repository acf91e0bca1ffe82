#pragma once

#include <QString>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

namespace qv::bench {

// Times a figure and its anchor alternately in the same run, so that a swing of the machine's
// load hits both, and reports the median and 99th percentile of each and the figure's ratio to
// its anchor. The figure's time is the benchmark's manual time (register with UseManualTime()).
// printSummary() prints one line per figure once every benchmark has run; the figures are also
// counters of the benchmark (median, p99, anchor median, anchor p99, ratios) for its JSON output.
class PairedTiming
{
public:
    enum class Unit { Microseconds, Milliseconds };

    PairedTiming(benchmark::State& state, QString figureName, QString anchorName, Unit unit = Unit::Microseconds);
    PairedTiming(const PairedTiming&) = delete;
    PairedTiming& operator=(const PairedTiming&) = delete;
    ~PairedTiming();

    // Times one run of each, the figure first on even rounds and the anchor first on odd ones.
    void run(const std::function<void()>& figure, const std::function<void()>& anchor);
    // For a figure whose runs cannot be paired one to one: time each side by itself.
    void timeFigure(const std::function<void()>& figure);
    void timeAnchor(const std::function<void()>& anchor);
    // For samples timed elsewhere (another thread, a callback), in nanoseconds.
    void recordFigure(double nanoseconds);
    void recordAnchor(double nanoseconds);

    // Prints the figures of every benchmark run so far, one line each.
    static void printSummary();
    // A benchmark program's run: every registered benchmark with the command line's options, then
    // the summary. The program makes its application first.
    static void runAll(int& argc, char** argv);

private:
    benchmark::State& m_state;
    QString m_figureName;
    QString m_anchorName;
    Unit m_unit;
    std::vector<double> m_figure;
    std::vector<double> m_anchor;
};

} // namespace qv::bench
