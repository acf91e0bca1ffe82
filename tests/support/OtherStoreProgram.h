#pragma once

#include "tests/support/ClientProcess.h"

#include <QString>
#include <QStringList>

namespace qv::test {

// Another program using a store file through SQLite, as a person's mail client would
// (OtherStoreProgramMain.cpp says what each mode holds or does); ready once the file is in that
// state, killed when the test is done with it.
class OtherStoreProgram : public ClientProcess
{
public:
    static constexpr int readyTimeoutMs = 30000;

    OtherStoreProgram(
        const QString& mode, const QString& file, const QStringList& more = {}, int readyWithinMs = readyTimeoutMs);

    static QString path();

    // What a copy of a store file holds: SQLite's integrity check's answer ("ok" for a whole one),
    // and whether it is one commit of commit-steadily (its newest item named after its newest commit).
    struct CopyCheck
    {
        QString integrity;
        bool oneCommit = false;
    };
    static CopyCheck checkCopy(const QString& file);
    // The number of the newest commit of commit-steadily that the file holds; -1 when it cannot be
    // read.
    static qint64 newestCommit(const QString& file);
    // Which file the path leads to now (its inode), to tell when another has taken a store's place;
    // 0 when none.
    static quint64 fileAt(const QString& path);
};

} // namespace qv::test
