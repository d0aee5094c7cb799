/*
 * Reveals a window, clearing only the minimised flag so a maximised one stays maximised.
 */
#include "ui/window/BringToFront.hpp"

#include <QWindow>

namespace pellora::ui {

void bringToFront(QWindow& window) {
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

}  // namespace pellora::ui
