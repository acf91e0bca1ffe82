// Another program using a store file through SQLite, as a person's mail client with an archive
// store open would: it prints "ready" once the file is in the state asked for, and stays so until
// it is killed. Each waits for another connection's lock up to 5 s, a client library's default.
//   OtherStoreProgram open <file>        keeps the file open, with no lock
//   OtherStoreProgram read <file>        holds a read transaction (a shared lock)
//   OtherStoreProgram write <file>       holds an uncommitted write (the reserved lock)
//   OtherStoreProgram exclusive <file>   holds an uncommitted write larger than its page cache,
//                                        spilled into the file (the exclusive lock)
//   OtherStoreProgram lock-exclusive <file> [<ms>]
//                                        holds the exclusive lock of an empty write transaction
//                                        (BEGIN EXCLUSIVE): no one else reads, and the file is
//                                        left as it was; given a time, lets go after that long,
//                                        prints "ended" and ends with 0
//   OtherStoreProgram grow <file> <MiB>  attaches that much to the newest item, commits and ends
//   OtherStoreProgram shrink <file>      takes off what grow attached and what commit-steadily
//                                        counted, gives the space back and ends
//   OtherStoreProgram commit-steadily <file> <per second>
//                                        that many times a second, commits one transaction that
//                                        numbers the commit in a table of its own (other_commits)
//                                        and names the newest item after it ("commit <n>"); ready
//                                        after the first commit; a commit that fails prints "failed"
//   OtherStoreProgram commit-stamped <file> <seconds since the epoch>
//                                        restamps the newest item with that modification time,
//                                        commits, and prints "ready"
// And as a person's mail client uses its mailbox, a connection of its own for each access, with
// SQLite's busy handler and nothing else to wait with (a busy time-out of <busy ms>); a folder
// stands for the largest store file in it or below, looked for at each access (none yet: none):
//   OtherStoreProgram write-often <file or folder> <busy ms> <every ms>
//   OtherStoreProgram read-often <file or folder> <busy ms> <every ms>
//                                        every that many ms until its input closes, one change of
//                                        the file's meta table in a transaction of its own, or one
//                                        short read of its items; prints "<start> <took> <busy>"
//                                        for each (milliseconds of the monotonic clock; busy 0/1)
//   OtherStoreProgram write-once <file> <busy ms>
//   OtherStoreProgram read-once <file> <busy ms>
//                                        one such access, ending with 0 when it succeeded
//   OtherStoreProgram hold-read <file> <ms>
//                                        holds a read transaction for that long, printing
//                                        "reading <start>" once it holds it and "ended" after
//   OtherStoreProgram replace-with-twin <file>
//                                        makes a twin of the file beside it, which differs from it
//                                        in one item's subject only, with the same size and change
//                                        counter, renames it over the file and ends with 0
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

sqlite3* s_db = nullptr;

bool run(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(s_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, message ? message : "failed");
    sqlite3_free(message);
    return false;
}

void ready(const std::string& value = {})
{
    std::printf("ready %s\n", value.c_str());
    std::fflush(stdout);
}

[[noreturn]] void stay()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool restamp(const std::string& seconds, const std::string& subject)
{
    const std::string sql = "UPDATE items SET last_modification_time = " + seconds + ", subject = '" + subject
        + "' WHERE id = (SELECT max(id) FROM items)";
    return run(sql.c_str());
}

std::string now()
{
    return std::to_string(std::time(nullptr));
}

int commitSteadily(int perSecond)
{
    if (!run("CREATE TABLE IF NOT EXISTS other_commits(n INTEGER PRIMARY KEY)"))
        return 2;
    const auto pause = std::chrono::microseconds(1000000 / std::max(1, perSecond));
    for (long commit = 1;; ++commit) {
        const std::string number = std::to_string(commit);
        const std::string count = "INSERT INTO other_commits(n) VALUES (" + number + ")";
        const bool made
            = run("BEGIN IMMEDIATE") && restamp(now(), "commit " + number) && run(count.c_str()) && run("COMMIT");
        if (!made) {
            run("ROLLBACK");
            --commit;
            std::printf("failed\n");
            std::fflush(stdout);
        }
        if (commit == 1)
            ready();
        std::this_thread::sleep_for(pause);
    }
}

long long monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits up to the milliseconds for the input to close; true once it has.
bool inputClosed(int waitMs)
{
    pollfd input { STDIN_FILENO, POLLIN, 0 };
    if (::poll(&input, 1, waitMs) <= 0)
        return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

// The file itself, or the largest store file in the folder or below it; empty when there is none.
std::string target(const std::string& fileOrFolder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(fileOrFolder, error))
        return fileOrFolder;
    std::string largest;
    std::uintmax_t largestSize = 0;
    for (auto entry = fs::recursive_directory_iterator(fileOrFolder, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        if (entry->path().extension() != ".pst" || !entry->is_regular_file(error))
            continue;
        const std::uintmax_t size = entry->file_size(error);
        if (!error && (largest.empty() || size > largestSize)) {
            largest = entry->path().string();
            largestSize = size;
        }
    }
    return largest;
}

// One access through a connection of its own: 0 when it succeeded, 1 when the file was busy
// (locked past the busy time-out), 2 on any other failure.
int access(const std::string& file, int busyMs, const char* const* statements)
{
    sqlite3* db = nullptr;
    int outcome = 0;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        outcome = 2;
    } else {
        sqlite3_busy_timeout(db, busyMs);
        for (; *statements && outcome == 0; ++statements) {
            const int result = sqlite3_exec(db, *statements, nullptr, nullptr, nullptr);
            if (result != SQLITE_OK)
                outcome = result == SQLITE_BUSY ? 1 : 2;
        }
        if (outcome != 0 && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return outcome;
}

const char* const s_write[]
    = { "BEGIN IMMEDIATE", "INSERT OR REPLACE INTO meta(key, value) VALUES ('other program', 'x')", "COMMIT", nullptr };
const char* const s_read[] = { "SELECT count(*) FROM items", nullptr };

int accessOften(const std::string& fileOrFolder, int busyMs, int everyMs, const char* const* statements)
{
    while (!inputClosed(everyMs)) {
        const std::string file = target(fileOrFolder);
        if (file.empty())
            continue;
        const long long start = monotonicMs();
        const int outcome = access(file, busyMs, statements);
        std::printf("%lld %lld %d\n", start, monotonicMs() - start, outcome == 1 ? 1 : 0);
        std::fflush(stdout);
    }
    return 0;
}

int holdRead(const char* file, int heldMs)
{
    if (sqlite3_open_v2(file, &s_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 3;
    sqlite3_busy_timeout(s_db, 10000);
    if (!run("BEGIN") || !run("SELECT count(*) FROM items"))
        return 4;
    std::printf("reading %lld\n", monotonicMs());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
    run("COMMIT");
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}

// SQLite's change counter and the counter its page count was written with, in the header.
constexpr long s_counterAt = 24;
constexpr long s_validForAt = 92;

// Reads, or writes when asked, a 4-byte field of the header.
bool headerField(const std::string& file, long at, char (&bytes)[4], bool write)
{
    std::FILE* stream = std::fopen(file.c_str(), write ? "r+b" : "rb");
    if (!stream)
        return false;
    const bool done = std::fseek(stream, at, SEEK_SET) == 0
        && (write ? std::fwrite(bytes, 1, 4, stream) : std::fread(bytes, 1, 4, stream)) == 4;
    return std::fclose(stream) == 0 && done;
}

int replaceWithTwin(const std::string& file)
{
    namespace fs = std::filesystem;
    const std::string twin = file + ".twin";
    std::error_code error;
    char counter[4] = {};
    char validFor[4] = {};
    if (!headerField(file, s_counterAt, counter, false) || !headerField(file, s_validForAt, validFor, false)
        || !fs::copy_file(file, twin, fs::copy_options::overwrite_existing, error))
        return 3;
    if (sqlite3_open_v2(twin.c_str(), &s_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 3;
    // One character of a subject: the same length, so the same pages and size.
    const bool changed = run("UPDATE items SET subject = '#' || substr(subject, 2) WHERE id = (SELECT max(id) FROM "
                             "items WHERE length(subject) > 0 AND substr(subject, 1, 1) <> '#')")
        && sqlite3_changes(s_db) == 1;
    sqlite3_close(s_db);
    s_db = nullptr;
    if (!changed || !headerField(twin, s_counterAt, counter, true) || !headerField(twin, s_validForAt, validFor, true)
        || fs::file_size(twin, error) != fs::file_size(file, error))
        return 4;
    fs::rename(twin, file, error);
    return error ? 5 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const char* file = argv[2];
    const int number = argc > 3 ? std::atoi(argv[3]) : 0;
    if (mode == "write-often" || mode == "read-often")
        return accessOften(file, number, argc > 4 ? std::atoi(argv[4]) : 100, mode == "write-often" ? s_write : s_read);
    if (mode == "write-once" || mode == "read-once")
        return access(file, number, mode == "write-once" ? s_write : s_read);
    if (mode == "hold-read")
        return holdRead(file, number);
    if (mode == "replace-with-twin")
        return replaceWithTwin(file);
    if (mode == "open") {
        if (::open(file, O_RDWR) < 0)
            return 3;
        ready();
        stay();
    }
    if (sqlite3_open_v2(file, &s_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 3;
    sqlite3_busy_timeout(s_db, 5000);
    if (mode == "read") {
        if (!run("BEGIN") || !run("SELECT count(*) FROM items"))
            return 4;
        ready();
        stay();
    }
    if (mode == "write") {
        if (!run("BEGIN IMMEDIATE") || !restamp(now(), "uncommitted"))
            return 4;
        ready();
        stay();
    }
    if (mode == "lock-exclusive") {
        if (!run("BEGIN EXCLUSIVE"))
            return 4;
        ready();
        if (number <= 0)
            stay();
        std::this_thread::sleep_for(std::chrono::milliseconds(number));
        run("ROLLBACK");
        std::printf("ended\n");
        std::fflush(stdout);
        return 0;
    }
    if (mode == "exclusive") {
        // A small page cache, overrun by the write: its pages go to the file before the commit.
        if (!run("PRAGMA cache_size = 10") || !run("BEGIN IMMEDIATE") || !run("CREATE TABLE other_bulk(data BLOB)")
            || !run("INSERT INTO other_bulk SELECT randomblob(4000) FROM "
                    "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) SELECT i FROM n)"))
            return 4;
        ready();
        stay();
    }
    if (mode == "grow") {
        // In attachments of 64 MiB at the most: SQLite takes no value near a GiB.
        constexpr long long chunkMebibytes = 64;
        long long left = argc > 3 ? std::atoll(argv[3]) : 1;
        if (!run("BEGIN IMMEDIATE"))
            return 4;
        for (int position = 1000; left > 0; ++position, left -= chunkMebibytes) {
            const std::string sql = "INSERT INTO attachments(item_id, position, file_name, data) SELECT max(id), "
                + std::to_string(position) + ", 'bulk.bin', randomblob("
                + std::to_string(std::min(left, chunkMebibytes)) + " * 1048576) FROM items";
            if (!run(sql.c_str()))
                return 4;
        }
        if (!run("COMMIT"))
            return 4;
        ready();
        return 0;
    }
    if (mode == "shrink") {
        if (!run("DELETE FROM attachments WHERE file_name = 'bulk.bin'") || !run("DROP TABLE IF EXISTS other_commits")
            || !run("VACUUM"))
            return 4;
        return 0;
    }
    if (mode == "commit-steadily")
        return commitSteadily(argc > 3 ? std::atoi(argv[3]) : 50);
    if (mode == "commit-stamped") {
        if (argc < 4 || !run("BEGIN IMMEDIATE") || !restamp(argv[3], "stamped") || !run("COMMIT"))
            return 4;
        ready();
        stay();
    }
    return 2;
}
