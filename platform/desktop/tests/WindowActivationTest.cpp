/*
 * Checks that bringing a minimized window to the front restores and shows it, and that a null
 * window is accepted.
 */
#include "platform/desktop/WindowActivation.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(WindowActivationTest, RestoresAMinimizedWindowAndShowsIt)
{
    QWidget window;
    window.showMinimized();
    qv::WindowActivation::bringToFront(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    qv::WindowActivation::bringToFront(nullptr); // nothing to bring
}
