/*
 * Runs the profile builder inside a write batch and adds up the counts it returns.
 */
#include "bench/ProfileFill.h"

#include "platform/outlook/ProfileBuilder.h"
#include "platform/outlook/WriteBatch.h"

namespace qv::bench {

int ProfileFill::everyKind(const std::shared_ptr<outlook::Application>& application, int itemsPerKind)
{
    int total = 0;
    outlook::WriteBatch batch;
    {
        // The inner scope ends the writing, and destroys the builder, before the batch is
        // committed.
        outlook::WriteBatch::Writing writing(batch);
        outlook::ProfileBuilder builder(application);
        builder.setItemsPerKind(itemsPerKind);
        for (const int count : builder.build())
            total += count;
    }
    batch.commit();
    return total;
}

} // namespace qv::bench
