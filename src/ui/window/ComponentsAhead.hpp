#pragma once
// QML components prepared ahead of their first use: the engine's type loader reads and compiles
// them on its own thread, one after another, and they are held for the engine's life, so the first
// view made from one finds its types compiled, as every later one does. A component given a
// rehearsal is then made once with those initial properties, in slices of the frames' idle time
// (the engine's incubation controller; at once without one), and destroyed: the first real view
// finds the code, fonts and caches it uses warm (one per set of properties given). Given a stage,
// an item in a window where nothing of it can be seen, each rehearsal is first drawn there until it
// says it is `drawn` (a property of its own; two frames for one without), so the window's renderer
// has also made its shaders and uploaded its glyphs and images. No instance outlives the object
// that made it, so what the rehearsals are given may go right after it. Main thread only.

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

namespace pellora::ui {

class ComponentsAhead : public QObject {
    Q_OBJECT
public:
    struct View {
        QUrl url;
        // The initial properties of the instances made and destroyed, one after another; none
        // makes no instance.
        std::vector<QVariantMap> rehearsals;
    };

    explicit ComponentsAhead(QQmlEngine& engine, QObject* parent = nullptr);
    ~ComponentsAhead() override;

    // Where the rehearsals that follow are drawn; none: they are not drawn.
    void setStage(QQuickItem* stage);
    // Queues these views after those already asked for; one asked for before is not again.
    void prepare(const std::vector<View>& views);
    // Whether every view asked for has been prepared (or failed: its first use will say why).
    bool isIdle() const { return m_pending.empty() && !m_loading; }
    // The components compiled so far, ready to create.
    std::vector<QUrl> ready() const;
    // How many rehearsal instances were made and destroyed.
    int rehearsed() const { return m_rehearsed; }

Q_SIGNALS:
    // After the last view asked for so far has been prepared.
    void idle();

private:
    class Rehearsal;

    void next();
    // Makes the loading component's next rehearsal, or goes on to the next view.
    void rehearseOrNext();
    void rehearse(QQmlComponent& component, const QVariantMap& properties);
    // Draws the rehearsal on the stage, or lets it go at once without one.
    void stage(QObject* made);
    void frameShown();
    void endRehearsal();
    // Deletes a rehearsal instance once control is back in the event loop, or with this object.
    void letGo(QObject& made);

    QPointer<QQmlEngine> m_engine;
    std::vector<QUrl> m_asked;
    std::vector<View> m_pending;
    QQmlComponent* m_loading = nullptr;
    std::vector<QVariantMap> m_loadingRehearsals;
    std::unique_ptr<Rehearsal> m_incubator;
    std::vector<QQmlComponent*> m_held;
    int m_rehearsed = 0;
    QPointer<QQuickItem> m_stage;
    QPointer<QQuickItem> m_staged;
    std::vector<QPointer<QObject>> m_leaving;
    QMetaObject::Connection m_frames;
    int m_framesShown = 0;
    // A stage whose window draws no frame (hidden, minimised) does not hold the queue up.
    QTimer m_stageLimit;
};

}  // namespace pellora::ui
