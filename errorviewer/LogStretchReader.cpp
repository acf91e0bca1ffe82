#include "errorviewer/LogStretchReader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace qv {

namespace {

    constexpr qint64 s_chunk = 64 * 1024;

    QString lineOf(QByteArray bytes)
    {
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        return QString::fromUtf8(bytes);
    }

} // namespace

std::vector<LogStretchReader::Item> LogStretchReader::lastItems(
    const std::vector<LogStretch>& stretches, qsizetype maxItems)
{
    std::vector<Item> items;
    for (auto stretch = stretches.rbegin(); stretch != stretches.rend() && qsizetype(items.size()) < maxItems;
         ++stretch)
        readBack(*stretch, maxItems, items);
    std::reverse(items.begin(), items.end());
    return items;
}

void LogStretchReader::readBack(const LogStretch& stretch, qsizetype maxItems, std::vector<Item>& newestFirst)
{
    if (stretch.lost.isEmpty() && stretch.to <= stretch.from)
        return;
    const auto fail = [&](const QString& why) { newestFirst.push_back({ QString(), why, stretch }); };
    if (!stretch.lost.isEmpty())
        return fail(stretch.lost);
    QFile file(stretch.path);
    if (!QFileInfo::exists(stretch.path))
        return fail(QStringLiteral("the file is missing"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    if (file.size() < stretch.to)
        return fail(QStringLiteral("the file was cut or made anew since"));

    // Read a chunk at a time from the end back; rest holds the start of the chunk after, whose
    // line began in an earlier chunk.
    const auto keep = [&](const QByteArray& bytes) {
        const QString line = lineOf(bytes);
        if (!line.isEmpty())
            newestFirst.push_back({ line, QString(), stretch });
        return qsizetype(newestFirst.size()) < maxItems;
    };
    QByteArray rest;
    qint64 at = stretch.to;
    while (at > stretch.from) {
        const qint64 size = std::min(s_chunk, at - stretch.from);
        at -= size;
        QByteArray bytes;
        if (!file.seek(at) || (bytes = file.read(size)).size() != size)
            return fail(file.errorString());
        bytes += rest;
        // Every line that a line end before it shows whole; the last byte may be its own end.
        qsizetype end = bytes.size();
        while (end >= 2) {
            const qsizetype newline = bytes.lastIndexOf('\n', end - 2);
            if (newline < 0)
                break;
            if (!keep(bytes.mid(newline + 1, end - newline - 1)))
                return;
            end = newline + 1;
        }
        rest = bytes.left(end);
    }
    keep(rest);
}

} // namespace qv
