#include "app/player/PlayerWindowButtons.hpp"

namespace pellora::app {

void PlayerWindowButtons::setButtons(bool visible, bool animated) {
    if (m_buttonsVisible == visible && m_buttonsAnimated == animated) return;
    m_buttonsVisible = visible;
    m_buttonsAnimated = animated;
    Q_EMIT buttonsVisibleChanged();
}

void PlayerWindowButtons::setFullScreen(bool fullScreen) {
    if (m_fullScreen == fullScreen) return;
    m_fullScreen = fullScreen;
    Q_EMIT isFullScreenChanged();
}

}  // namespace pellora::app
