#pragma once

#include <QString>
#include <vector>

namespace qv {

// Bytes from..to of a log file that hold lines a viewer did not hear.
struct LogStretch
{
    QString path;
    qint64 from = 0;
    qint64 to = 0;
    // Why its lines are known to be gone before it is read (the file cut since, a run the error
    // log no longer knows); empty when they are to be read.
    QString lost;
};

// Reads the lines of stretches of log files from the newest back, only as many as a view keeps:
// however much was missed, no more is read than is shown.
class LogStretchReader
{
public:
    // A line read, or a stretch whose lines could not be read (failure set, line empty).
    struct Item
    {
        QString line;
        QString failure;
        LogStretch stretch;
    };

    // The last maxItems items of the stretches in file order: each non-empty line, and in place
    // of a stretch that cannot be read, one item that says why.
    static std::vector<Item> lastItems(const std::vector<LogStretch>& stretches, qsizetype maxItems);

private:
    // Adds the stretch's items, newest first, to newestFirst until it holds maxItems.
    static void readBack(const LogStretch& stretch, qsizetype maxItems, std::vector<Item>& newestFirst);
};

} // namespace qv
