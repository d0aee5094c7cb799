// A window the user asks for again comes back even when it was minimised.
#include <QWindow>

#include <gtest/gtest.h>

#include "ui/window/BringToFront.hpp"

using namespace pellora;

TEST(BringToFront, AMinimisedWindowComesBackShown) {
    QWindow window;
    window.resize(200, 100);
    window.setWindowStates(Qt::WindowMinimized);
    ui::bringToFront(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
}
