// Block-by-block copies: whole blocks but the last, the end, and the same bytes whether the kernel
// copies them or they go through the buffer (a pipe, which the kernel copy refuses).
#include "engine/core/BlockCopy.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace qv;

namespace {

QByteArray bytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(i % 251);
    return data;
}

// The block sizes next() gives until the end, and what the target then holds.
struct Outcome
{
    QList<qint64> blocks;
    QByteArray copied;
};

Outcome copyAll(int source, const QString& targetPath, qint64 blockSize)
{
    const int target = ::open(QFile::encodeName(targetPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(target, 0);
    Outcome outcome;
    BlockCopy copy(source, target, blockSize);
    for (qint64 copied = -1; copied != 0 && outcome.blocks.size() < 100;) {
        copied = copy.next();
        EXPECT_GE(copied, 0) << copy.errorString().toStdString();
        outcome.blocks << copied;
    }
    ::close(target);
    QFile file(targetPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    outcome.copied = file.readAll();
    return outcome;
}

TEST(BlockCopyTest, FilesAreCopiedInWholeBlocksButTheLast)
{
    QTemporaryDir dir;
    // The last spans several stretches that go on their way to the disk during the copy.
    constexpr qint64 half = BlockCopy::syncBytes / 2;
    const struct
    {
        qsizetype size;
        qint64 blockSize;
        QList<qint64> blocks;
    } cases[] = { { 0, 10, { 0 } }, { 10, 10, { 10, 0 } }, { 25, 10, { 10, 10, 5, 0 } },
        { 6 * half + 5, half, { half, half, half, half, half, half, 5, 0 } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        QFile source(dir.filePath(QStringLiteral("source")));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
        source.write(bytes(c.size));
        source.close();
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const Outcome outcome = copyAll(source.handle(), dir.filePath(QStringLiteral("target")), c.blockSize);
        EXPECT_EQ(outcome.blocks, c.blocks);
        EXPECT_EQ(outcome.copied, bytes(c.size));
    }
}

TEST(BlockCopyTest, WhatTheKernelDoesNotCopyGoesThroughTheBuffer)
{
    QTemporaryDir dir;
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const QByteArray data = bytes(25);
    ASSERT_EQ(::write(pipe[1], data.constData(), size_t(data.size())), 25);
    ::close(pipe[1]);
    const Outcome outcome = copyAll(pipe[0], dir.filePath(QStringLiteral("target")), 10);
    ::close(pipe[0]);
    EXPECT_EQ(outcome.blocks, (QList<qint64> { 10, 10, 5, 0 }));
    EXPECT_EQ(outcome.copied, data);
}

TEST(BlockCopyTest, AFailureIsReportedWithItsReason)
{
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("source")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("abc");
    source.close();
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // A target opened for reading only takes no bytes.
    const int target = ::open(QFile::encodeName(dir.filePath(QStringLiteral("source"))).constData(), O_RDONLY);
    BlockCopy copy(source.handle(), target, 10);
    EXPECT_EQ(copy.next(), -1);
    EXPECT_EQ(copy.errorString(), qt_error_string(EBADF));
    ::close(target);
}

} // namespace
