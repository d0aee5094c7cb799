/*
 * Keeps a child video item at this view's size and points it at the current session's engine and
 * producer, again whenever the session or its engine changes; shown frames are reported back to
 * that session.
 */
#include "app/player/PlayerVideoView.hpp"

#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/render/MPVVideoItem.hpp"

namespace pellora::app {

PlayerVideoView::PlayerVideoView(QQuickItem* parent) : QQuickItem(parent), m_video(new player::MPVVideoItem(this)) {
    connect(m_video, &player::MPVVideoItem::videoFrameShown, this, [this] {
        // Looked up at each frame, so this one connection serves whichever session is set by then.
        if (m_session) m_session->videoFrameShown();
    });
}

void PlayerVideoView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_video->setSize(newGeometry.size());
}

void PlayerVideoView::setSession(PlayerSession* session) {
    if (m_session == session) return;
    if (m_session) disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) connect(m_session, &PlayerSession::engineChanged, this, &PlayerVideoView::follow);
    // Needed at once: engineChanged tells only of later changes.
    follow();
    Q_EMIT sessionChanged();
}

void PlayerVideoView::follow() {
    m_video->setEngine(m_session ? player::drawableEngine(m_session->engine()) : nullptr,
                       m_session ? m_session->producer() : nullptr);
}

}  // namespace pellora::app
