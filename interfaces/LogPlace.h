#pragma once

#include "interfaces/FileIdentity.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace qv {

// Where a log entry's line lies in the log file, as the error log tells it with the entry (its
// read-only LogPlace), so that a viewer that missed entries reads exactly the lines it missed.
//
// A run is a stretch of lines that the error log wrote to one file one after another with nothing
// cut in between. One begins when the error log first writes to a file (at its start, after
// another LogFilePath) and whenever it finds that the file no longer ends where its last line
// did (a cut, a file made anew, another writer). Runs are numbered from 1 upward in the order they
// began; within a run, places only grow.
struct LogPlace
{
    QString path;
    qint32 run = 0;
    // Where in the file the run's first line begins.
    qint64 runStart = 0;
    // Where the entry's line begins and where the next one would (just past its line end).
    qint64 lineStart = 0;
    qint64 lineEnd = 0;
    // The file the run's lines went to, whatever its path leads to later; none when not told.
    FileIdentity file;

    // The value at the interface: an array of the five above, then the file's device and inode.
    QVariant toVariant() const;
    // None for Empty (an entry that was not written to the file) or a value of another form; an
    // array of the first five alone leaves the file unknown.
    static std::optional<LogPlace> fromVariant(const QVariant& value);
};

} // namespace qv
