#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QString>

namespace qv {

// What a program that ends does so that the servers it let go of have taken that in before its
// stop is noted: the error log's report of objects still alive at a stop then names nothing that
// this program held.
class ReleaseSettling
{
public:
    // The unique bus name of the process that serves the object; empty for one of this process
    // or none.
    static QString ownerOf(const ObjectHandle& handle);
    // Sends the releases this process still has queued, then waits for an answer from the owner,
    // which serves its messages in order: once it has answered, it has ended what those releases
    // let go of. At most timeoutMs; an owner that has left answers at once.
    static void settle(const QString& owner, int timeoutMs);
    // Sends the queued releases, then waits, serving calls meanwhile, until the owner's connection
    // has left the bus (a server ends once no client holds any of its objects), at most
    // timeoutMs; whether it has.
    static bool awaitDeparture(const QString& owner, int timeoutMs);
};

} // namespace qv
