#pragma once

#include "tests/support/ScenarioProfile.h"

namespace qv::test {

// The size of a kill test's series, from the environment so that scripts/kill-run can run longer
// ones: QV_KILL_SEED, QV_KILL_COUNT, QV_KILL_ITEMS_PER_KIND and QV_KILL_IMPORT_ITEMS, each with the
// test's own default for the seed and the import's size.
struct KillSeries
{
    int seed;
    int kills;
    int itemsPerKind;
    int importItems;

    static KillSeries fromEnvironment(int defaultSeed, int defaultImportItems)
    {
        return { ScenarioProfile::sizeFromEnvironment("QV_KILL_SEED", defaultSeed),
            ScenarioProfile::sizeFromEnvironment("QV_KILL_COUNT", 6),
            ScenarioProfile::sizeFromEnvironment("QV_KILL_ITEMS_PER_KIND", 6),
            ScenarioProfile::sizeFromEnvironment("QV_KILL_IMPORT_ITEMS", defaultImportItems) };
    }

    // A run's time-out, which grows with a profile made larger than the default.
    static int runTimeoutMs() { return 120000 + ScenarioProfile::sizeFromEnvironment("QV_KILL_ITEMS_PER_KIND", 0) * 4000; }
};

} // namespace qv::test
