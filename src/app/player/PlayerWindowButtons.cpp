/*
 * Keeps the button state and announces changes to it.
 */
#include "app/player/PlayerWindowButtons.hpp"

#include "ui/NotifyingSetter.hpp"

namespace pellora::app {

void PlayerWindowButtons::setButtons(bool visible, bool animated) {
    if (m_buttonsVisible == visible && m_buttonsAnimated == animated) return;
    m_buttonsVisible = visible;
    m_buttonsAnimated = animated;
    // Both properties share this signal, so both fields are set first and a listener never reads a
    // half-made change.
    Q_EMIT buttonsVisibleChanged();
}

void PlayerWindowButtons::setFullScreen(bool fullScreen) {
    ui::setNotifying(this, m_fullScreen, fullScreen, &PlayerWindowButtons::isFullScreenChanged);
}

}  // namespace pellora::app
