#pragma once

namespace qv {

// What a backup run does with each store the manager's grid lists, from the row as the last
// refresh left it: it copies a store that is free, valid and needs a backup; it leaves out a store
// that another program holds (not free, its file there and writable), saying why when it may need a
// backup (its need read as such, or unread because it was held whenever it was to be read); it
// passes over the rest. A held store is never copied: it may change under the copy at any moment.
class BackupSelection
{
public:
    enum class Choice { Copy, HeldNotCopied, PassOver };

    struct Row
    {
        bool free = false;
        bool valid = false;
        bool needsBackup = false;
        bool fileWritable = false;
        bool needUnread = false;
    };

    static Choice choose(const Row& row);
};

} // namespace qv
