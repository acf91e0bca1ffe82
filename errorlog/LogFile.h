#pragma once

#include "interfaces/FileIdentity.h"

#include <QString>

namespace qv {

// Where appended lines ended, in which file.
struct AppendedLines
{
    qint64 end = 0;
    FileIdentity file;
};

// The file side of the error log: appending one line and the size cap. Failures throw
// AutomationError with the run-time number and description of what could not be done.
class LogFile
{
public:
    // Makes the file's folder (one level) and the file when they are missing; a new file is
    // readable by its owner only.
    static void prepare(const QString& path);
    // When the file is larger than maxSize bytes, keeps its newer half of lines (the middle one
    // too for an odd count), going through "Temp-" and the file's name in the same folder.
    // True when it cut the file.
    static bool capSize(const QString& path, qint64 maxSize);
    // Appends the lines, each with a CR LF, as one write to a file opened for appending, so that
    // every line lands whole even while another writer appends to the same file. A file whose
    // last line was left without its line end gets one first. A write that cannot be finished (a
    // full disk) is taken back: the lines are written whole or not at all. Returns the place in
    // the file just past the last line written, and the file written to.
    static AppendedLines appendLines(const QString& path, const QStringList& lines);
    // The folder part of a path, with its trailing "/"; empty when the path has none.
    static QString folderOf(const QString& path);
};

} // namespace qv
