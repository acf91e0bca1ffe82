#pragma once

#include "platform/desktop/AppFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <ostream>

// Lines show as text in failed comparisons.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace qv::test {

// The error log's file in the test's data home.
inline QString logFilePath()
{
    return AppFolders::localAppData() + QStringLiteral("/Orvane/Log.txt");
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's lines, each of which must end in CR LF; a missing line end leaves a last line marked
// "<no line end>" so that a broken line shows in the comparison.
inline QList<QByteArray> readLines(const QString& path = logFilePath())
{
    QByteArray bytes = readFile(path);
    QList<QByteArray> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0) {
            lines.append(bytes.mid(at) + "<no line end>");
            break;
        }
        lines.append(bytes.mid(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A line with its "DD/MM/YY HH:MM:SS" stamp (in the C and British forms) replaced by "<stamp>";
// a line without such a stamp stays as it is, so that the comparison shows it.
inline QByteArray withoutStamp(const QByteArray& line)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    QString text = QString::fromUtf8(line);
    if (stamp.match(text).hasMatch())
        text.replace(0, 17, QStringLiteral("<stamp>"));
    return text.toUtf8();
}

inline QList<QByteArray> linesWithoutStamps(const QString& path = logFilePath())
{
    QList<QByteArray> out;
    for (const QByteArray& line : readLines(path))
        out.append(withoutStamp(line));
    return out;
}

} // namespace qv::test
