/*
 * Sets an empty prompt handler on construction and the failing one on destruction, whatever was
 * installed before. Instances therefore do not nest: the end of an inner one turns the failures
 * back on for the outer one too.
 */
#include "tests/support/ExpectUnansweredPrompts.h"

#include "platform/desktop/UnansweredPrompts.h"

#include <gtest/gtest.h>

namespace qv::test {

ExpectUnansweredPrompts::ExpectUnansweredPrompts()
{
    UnansweredPrompts::setHandler({});
}

ExpectUnansweredPrompts::~ExpectUnansweredPrompts()
{
    failOnUnansweredPrompts();
}

void ExpectUnansweredPrompts::failOnUnansweredPrompts()
{
    UnansweredPrompts::setHandler(
        [](const QString& what) { ADD_FAILURE() << "unanswered prompt: " << what.toStdString(); });
}

} // namespace qv::test
