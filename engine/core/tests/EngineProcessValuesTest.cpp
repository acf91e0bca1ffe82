// The process-wide values start empty with the year bound 3000, and reset returns them there.
#include "engine/core/EngineProcessValues.h"

#include <gtest/gtest.h>

using namespace qv;

// The values belong to the process, not to an object, so the first checks hold only if nothing
// earlier in the same process has set one. The reset at the end also leaves the defaults for
// whatever test runs next.
TEST(EngineProcessValuesTest, DefaultsSettersAndReset)
{
    EXPECT_TRUE(EngineProcessValues::identityPropertyName().isEmpty());
    EXPECT_TRUE(EngineProcessValues::modStampPropertyName().isEmpty());
    EXPECT_TRUE(EngineProcessValues::modStampFormat().isEmpty());
    EXPECT_EQ(EngineProcessValues::yearBound(), 3000);

    // Each value differs from its default and from the others, so a setter that stores nothing or
    // writes to another value's place fails a check.
    EngineProcessValues::setIdentityPropertyName(QStringLiteral("StowletID"));
    EngineProcessValues::setModStampPropertyName(QStringLiteral("StowletModStamp"));
    EngineProcessValues::setModStampFormat(QStringLiteral("yyyymmddhhmmss"));
    EngineProcessValues::setYearBound(2500);
    EXPECT_EQ(EngineProcessValues::identityPropertyName(), QStringLiteral("StowletID"));
    EXPECT_EQ(EngineProcessValues::modStampPropertyName(), QStringLiteral("StowletModStamp"));
    EXPECT_EQ(EngineProcessValues::modStampFormat(), QStringLiteral("yyyymmddhhmmss"));
    EXPECT_EQ(EngineProcessValues::yearBound(), 2500);

    EngineProcessValues::reset();
    EXPECT_TRUE(EngineProcessValues::identityPropertyName().isEmpty());
    EXPECT_EQ(EngineProcessValues::yearBound(), 3000);
}
