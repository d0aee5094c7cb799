#include "ui/window/ComponentsAhead.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>

namespace pellora::ui {

// The incubator of one rehearsal instance, which reports when it is ready (or failed).
class ComponentsAhead::Rehearsal : public QQmlIncubator {
public:
    Rehearsal(IncubationMode mode, std::function<void()> done) : QQmlIncubator(mode), m_done(std::move(done)) {}

    // The instance from its creation on, while its bindings are still being completed too.
    QObject* made() const { return m_made.data(); }

protected:
    void setInitialState(QObject* object) override { m_made = object; }
    void statusChanged(Status status) override {
        if (status == Ready || status == Error) m_done();
    }

private:
    std::function<void()> m_done;
    QPointer<QObject> m_made;
};

constexpr int kStageLimitMs = 3000;
// Without a `drawn` of its own: the first frame shown may have been synchronised before the item
// was staged, the second was not.
constexpr int kFramesWithoutDrawn = 2;

ComponentsAhead::ComponentsAhead(QQmlEngine& engine, QObject* parent) : QObject(parent), m_engine(&engine) {
    m_stageLimit.setSingleShot(true);
    m_stageLimit.setInterval(kStageLimitMs);
    connect(&m_stageLimit, &QTimer::timeout, this, &ComponentsAhead::endRehearsal);
}

ComponentsAhead::~ComponentsAhead() {
    QObject::disconnect(m_frames);
    // No instance outlives this object, not even one whose deletion is deferred: what its rehearsal
    // was given (a screen model, owned beside it) may go right after it, and a view left behind
    // would evaluate its bindings against null. The incubator would keep one that is ready and defer
    // the deletion of one it is still completing; deleted before the incubation is cleared, the
    // latter takes with it the errors of bindings its completion would have resolved, which
    // clearing would report.
    if (m_incubator) {
        delete m_incubator->made();
        m_incubator->clear();
    }
    delete m_staged.data();
    for (const QPointer<QObject>& leaving : m_leaving) delete leaving.data();
}

void ComponentsAhead::setStage(QQuickItem* stage) { m_stage = stage; }

void ComponentsAhead::prepare(const std::vector<View>& views) {
    for (const View& view : views) {
        if (std::find(m_asked.begin(), m_asked.end(), view.url) != m_asked.end()) continue;
        m_asked.push_back(view.url);
        m_pending.push_back(view);
    }
    if (!m_loading) next();
}

std::vector<QUrl> ComponentsAhead::ready() const {
    std::vector<QUrl> urls;
    for (const QQmlComponent* component : m_held) {
        if (component->isReady()) urls.push_back(component->url());
    }
    return urls;
}

void ComponentsAhead::next() {
    m_loading = nullptr;
    if (m_pending.empty() || !m_engine) {
        m_pending.clear();
        Q_EMIT idle();
        return;
    }
    const View view = m_pending.front();
    m_pending.erase(m_pending.begin());
    // Parented to this object, which its owner destroys before the engine.
    auto* component = new QQmlComponent(m_engine, view.url, QQmlComponent::Asynchronous, this);
    m_held.push_back(component);
    m_loading = component;
    m_loadingRehearsals = view.rehearsals;
    const auto compiled = [this, component] {
        if (component == m_loading) rehearseOrNext();
    };
    if (!component->isLoading()) {
        // Compiled already (a view made from it earlier), or failed at once.
        QMetaObject::invokeMethod(this, compiled, Qt::QueuedConnection);
        return;
    }
    connect(component, &QQmlComponent::statusChanged, this, [compiled](QQmlComponent::Status status) {
        if (status != QQmlComponent::Loading) compiled();
    });
}

void ComponentsAhead::rehearseOrNext() {
    if (!m_loading || !m_loading->isReady() || m_loadingRehearsals.empty()) return next();
    const QVariantMap properties = m_loadingRehearsals.front();
    m_loadingRehearsals.erase(m_loadingRehearsals.begin());
    rehearse(*m_loading, properties);
}

void ComponentsAhead::rehearse(QQmlComponent& component, const QVariantMap& properties) {
    const auto mode = m_engine->incubationController() ? QQmlIncubator::Asynchronous : QQmlIncubator::Synchronous;
    m_incubator = std::make_unique<Rehearsal>(mode, [this] {
        ++m_rehearsed;
        // Called from inside the incubator: it is let go once control is back in the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, made = QPointer<QObject>(m_incubator->object())] {
                m_incubator.reset();
                stage(made);
            },
            Qt::QueuedConnection);
    });
    m_incubator->setInitialProperties(properties);
    component.create(*m_incubator);
}

void ComponentsAhead::stage(QObject* made) {
    auto* item = qobject_cast<QQuickItem*>(made);
    QQuickWindow* window = m_stage ? m_stage->window() : nullptr;
    if (!item || !window) {
        if (made) letGo(*made);
        rehearseOrNext();
        return;
    }
    m_staged = item;
    m_framesShown = 0;
    item->setParentItem(m_stage);
    item->setSize(m_stage->size());
    // Swapped on the render thread; counted here.
    m_frames = connect(window, &QQuickWindow::frameSwapped, this, &ComponentsAhead::frameShown, Qt::QueuedConnection);
    m_stageLimit.start();
    window->update();
}

void ComponentsAhead::frameShown() {
    if (!m_staged) return endRehearsal();
    ++m_framesShown;
    const QVariant drawn = m_staged->property("drawn");
    if (drawn.isValid() ? drawn.toBool() : m_framesShown >= kFramesWithoutDrawn) return endRehearsal();
    if (QQuickWindow* window = m_staged->window()) window->update();
}

void ComponentsAhead::letGo(QObject& made) {
    std::erase_if(m_leaving, [](const QPointer<QObject>& leaving) { return leaving.isNull(); });
    m_leaving.emplace_back(&made);
    made.deleteLater();
}

void ComponentsAhead::endRehearsal() {
    QObject::disconnect(std::exchange(m_frames, {}));
    m_stageLimit.stop();
    if (QQuickItem* staged = m_staged.data()) {
        m_staged.clear();
        staged->setVisible(false);
        letGo(*staged);
    }
    rehearseOrNext();
}

}  // namespace pellora::ui
