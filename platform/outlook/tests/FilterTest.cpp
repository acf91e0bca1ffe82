#include "Error.h"
#include "Filter.h"

#include <gtest/gtest.h>

using qv::outlook::Filter;

TEST(FilterTest, placeholder)
{
    EXPECT_NO_THROW(Filter::parse(QStringLiteral("[Subject] = 'x'")));
}
