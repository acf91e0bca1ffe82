/*
 * Sets two glibc heap thresholds for the whole process; without glibc it does nothing.
 */
#include "config/ConfigMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

void ConfigMemory::keepFreedMemory()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, mappedAbove);
    mallopt(M_TRIM_THRESHOLD, trimmedAbove);
#endif
}

} // namespace qv
