#pragma once
// The video layer of the player: what the session's libmpv engine decodes, black for an engine that
// draws nothing. Main thread; the session outlives the view (the window controller sees to it).

#include <qqmlintegration.h>
#include <QPointer>
#include <QQuickItem>

#include "app/player/PlayerSession.hpp"

namespace pellora::player {
class MPVVideoItem;
}

namespace pellora::app {

class PlayerVideoView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::PlayerSession* session READ session WRITE setSession NOTIFY sessionChanged)

public:
    explicit PlayerVideoView(QQuickItem* parent = nullptr);

    PlayerSession* session() const { return m_session.data(); }
    void setSession(PlayerSession* session);

Q_SIGNALS:
    void sessionChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void follow();

    player::MPVVideoItem* m_video;

    QPointer<PlayerSession> m_session;
};

}  // namespace pellora::app
