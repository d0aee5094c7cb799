#pragma once
// Sample player sessions for the screenshot scene: one session over a scripted engine on virtual
// time for each state the pictures show (playing, paused with a heads-up message, statistics,
// up-next, pre-roll, failed, episodes). Main thread only.

#include <memory>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>

// The property's type must be complete for the meta-object.
#include "app/player/PlayerSession.hpp"

namespace pellora::ui {
class VirtualScheduler;
}

namespace pellora::app {
class ScriptedPlayerEngine;
}  // namespace pellora::app

namespace pellora::previews {

class PlayerScene : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "playing", "paused", "statistics", "upNext", "preroll", "failed" or "episodes".
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY sessionChanged)
    Q_PROPERTY(pellora::app::PlayerSession* session READ session NOTIFY sessionChanged)

public:
    explicit PlayerScene(QObject* parent = nullptr);
    ~PlayerScene() override;

    QString state() const { return m_state; }
    void setState(const QString& state);
    app::PlayerSession* session() const { return m_session.get(); }

Q_SIGNALS:
    void sessionChanged();

private:
    QString m_state;
    std::shared_ptr<ui::VirtualScheduler> m_scheduler;
    std::shared_ptr<app::ScriptedPlayerEngine> m_engine;
    std::shared_ptr<app::PlayerSession> m_session;
    // The session the last change replaced: the view that showed it goes later and reads it until
    // then, as the player window's own views do.
    std::shared_ptr<app::PlayerSession> m_replaced;
};

}  // namespace pellora::previews
