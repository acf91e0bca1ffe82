// The main() of every test binary: a headless QApplication, a clean test home, then GoogleTest.
#include "tests/support/TestHome.h"
#include "tests/support/ExpectUnansweredPrompts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::test::prepareTestHome();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A prompt that the test did not answer fails the test; it never blocks.
    qv::test::ExpectUnansweredPrompts::failOnUnansweredPrompts();
    return RUN_ALL_TESTS();
}
