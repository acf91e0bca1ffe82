#pragma once

namespace qv::outlook {

// A test hook that stands in for a far larger mailbox or a slower disk, read once from the
// environment: QV_STORE_ROW_DELAY_US makes each row that a folder's items or a look-up by entry
// identifiers read (an item or a stamp) take that many microseconds longer,
// QV_STORE_COMMIT_DELAY_MS each commit of a store file that many milliseconds, and
// QV_STORE_BLOCK_DELAY_US each block of a file's backup copy that many microseconds. Unset,
// nothing waits.
class StoreSlowdown
{
public:
    static void rowRead();
    static void committed();
    static void blockCopied();
};

} // namespace qv::outlook
