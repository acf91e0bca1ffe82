#pragma once

namespace qv {

// The memory policy of a process that holds a configuration tree. The C library gives the freed
// top of its heap back to the system, so a large tree that ends (a Delete, a load replacing a
// tree) leaves nothing for the next one, which then touches every page afresh; and the
// loader's node lists, taken by the size of the file, go to fresh mappings at each load. Both make
// a load of a large file cost more per entry than a small one. keepFreedMemory() keeps freed heap
// memory in the process for the next tree and serves the node lists from the heap, so that a load
// costs the same per entry at any size. The process keeps the memory of its largest tree.
class ConfigMemory
{
public:
    // Blocks up to this size come from the heap, not from a mapping of their own (the most the
    // C library takes).
    static constexpr int mappedAbove = 32 * 1024 * 1024;
    // The free top of the heap is given back to the system only beyond this size.
    static constexpr int trimmedAbove = 512 * 1024 * 1024;

    // Sets the policy for the whole process; the server calls it at its start, before any tree.
    static void keepFreedMemory();
};

} // namespace qv
