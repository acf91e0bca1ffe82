#pragma once

#include "interfaces/FileIdentity.h"

#include <QFile>
#include <QSet>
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
    // The file the lines were written to: they are read from that file only, whatever its path
    // leads to now. None when the error log did not tell: then the file at the path is read.
    FileIdentity file;
};

// Reads the lines of stretches of log files from the newest back, only as many as a view keeps:
// however much was missed, no more is read than is shown. A line ends at a CR, an LF or a CR LF,
// as a line of the view does; empty lines are left out.
//
// It can keep one file open, the one the viewer's newest lines went to, so that the lines of that
// file are still read once its path leads elsewhere (a file put in its place, renamed, removed).
class LogStretchReader
{
public:
    // A line read, or neighbouring stretches whose lines could not be read for one reason (failure
    // set, line empty).
    struct Item
    {
        QString line;
        QString failure;
        // The newest stretch the item stands for.
        LogStretch stretch;
        // For a failure: how many stretches it stands for, and their files' paths.
        qsizetype stretchCount = 1;
        QSet<QString> paths;
    };

    // Keeps the file that the path leads to open, if it is that file, and lets go of the one kept
    // before; keeps none when the path now leads to another file, or none is named.
    void keepFile(const QString& path, const FileIdentity& file);

    // The last maxItems items of the stretches in file order: each non-empty line, and in place
    // of neighbouring stretches that cannot be read for the same reason, one item that says why.
    std::vector<Item> lastItems(const std::vector<LogStretch>& stretches, qsizetype maxItems);

private:
    // Adds the stretch's items, newest first, to newestFirst until it holds maxItems.
    void readBack(const LogStretch& stretch, qsizetype maxItems, std::vector<Item>& newestFirst);
    // The file that holds the stretch's lines, opened into opened unless it is the one kept; or
    // null, with why it cannot be read.
    QFile* fileOf(const LogStretch& stretch, QFile& opened, QString& failure);

    QFile m_kept;
    FileIdentity m_keptIdentity;
};

} // namespace qv
