/*
 * Turns byte ranges of log files into the newest lines, working backwards so that reading stops
 * once enough items are found. lastItems walks the stretches from the last to the first, readBack
 * adds each one's items newest first, and a final reverse restores file order. fileOf picks the
 * file to read: the one keepFile holds open if the identities match, otherwise a fresh opening of
 * the path. Failures become items among the lines, so they count towards the limit too.
 */
#include "errorviewer/LogStretchReader.h"

#include <QFileInfo>
#include <algorithm>

namespace qv {

namespace {

    constexpr qint64 s_chunk = 64 * 1024;

    bool endsLine(char byte)
    {
        return byte == '\n' || byte == '\r';
    }

} // namespace

void LogStretchReader::keepFile(const QString& path, const FileIdentity& file)
{
    if (file.isKnown() && file == m_keptIdentity)
        return;
    m_kept.close();
    m_keptIdentity = {};
    if (!file.isKnown() || path.isEmpty())
        return;
    m_kept.setFileName(path);
    if (!m_kept.open(QIODevice::ReadOnly))
        return;
    // The identity is taken from the opened file, not the path, so a file swapped in just before
    // the opening is not kept by mistake.
    if (FileIdentity::of(m_kept) != file) {
        m_kept.close();
        return;
    }
    m_keptIdentity = file;
}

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

QFile* LogStretchReader::fileOf(const LogStretch& stretch, QFile& opened, QString& failure)
{
    if (stretch.file.isKnown() && stretch.file == m_keptIdentity)
        return &m_kept;
    if (!QFileInfo::exists(stretch.path)) {
        failure = QStringLiteral("the file is missing");
        return nullptr;
    }
    opened.setFileName(stretch.path);
    if (!opened.open(QIODevice::ReadOnly)) {
        failure = opened.errorString();
        return nullptr;
    }
    if (stretch.file.isKnown() && FileIdentity::of(opened) != stretch.file) {
        failure = QStringLiteral("the file they were written to is no longer at that path");
        return nullptr;
    }
    return &opened;
}

void LogStretchReader::readBack(const LogStretch& stretch, qsizetype maxItems, std::vector<Item>& newestFirst)
{
    if (stretch.lost.isEmpty() && stretch.to <= stretch.from)
        return;
    // A stretch lost for the reason of its newer neighbour joins that one's item.
    const auto fail = [&](const QString& why) {
        if (!newestFirst.empty() && newestFirst.back().failure == why) {
            ++newestFirst.back().stretchCount;
            newestFirst.back().paths.insert(stretch.path);
            return;
        }
        newestFirst.push_back({ QString(), why, stretch, 1, { stretch.path } });
    };
    if (!stretch.lost.isEmpty())
        return fail(stretch.lost);
    QFile opened;
    QString failure;
    QFile* file = fileOf(stretch, opened, failure);
    if (!file)
        return fail(failure);
    // Only a file shorter than the stretch's end is caught here; the size tells nothing of bytes
    // rewritten in place.
    if (file->size() < stretch.to)
        return fail(QStringLiteral("the file was cut or made anew since"));

    // Read a chunk at a time from the end back. The line under way, whose start lies in an earlier
    // chunk, waits in pieces, the latest first, and is put together once its start is found: a
    // long line costs no more than its length.
    std::vector<QByteArray> pieces;
    const auto endLine = [&](QByteArrayView start) {
        QByteArray bytes(start.toByteArray());
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
            bytes += *piece;
        pieces.clear();
        // Decoding waits until the pieces are joined, so a UTF-8 character split between two
        // chunks stays whole. The empty run between the CR and LF of one line end is dropped here.
        if (!bytes.isEmpty())
            newestFirst.push_back({ QString::fromUtf8(bytes), QString(), stretch, 1, {} });
        return qsizetype(newestFirst.size()) < maxItems;
    };
    qint64 at = stretch.to;
    while (at > stretch.from) {
        // For bytes 0 to 150000 the reads start at 84464, 18928 and 0, the last one taking only
        // 18928 bytes.
        const qint64 size = std::min(s_chunk, at - stretch.from);
        at -= size;
        QByteArray bytes;
        // Lines already added stay when a read fails; the failure item follows them as the older
        // part, and waiting pieces are dropped.
        if (!file->seek(at) || (bytes = file->read(size)).size() != size)
            return fail(file->errorString());
        qsizetype end = bytes.size();
        for (qsizetype i = end - 1; i >= 0; --i) {
            if (!endsLine(bytes.at(i)))
                continue;
            // With "ab\ncd", the LF at 2 completes "cd"; end becomes 2 and "ab" waits as a piece.
            if (!endLine(QByteArrayView(bytes).sliced(i + 1, end - i - 1)))
                return;
            end = i;
        }
        if (end > 0)
            pieces.push_back(bytes.left(end));
    }
    // No line end precedes the stretch's first line, so it is completed here.
    endLine({});
}

} // namespace qv
