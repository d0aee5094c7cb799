/*
 * Compiles QML views in the background one at a time and, for those that ask for it, also makes
 * one throwaway instance. Calls to prepare() fill a queue that next() takes from the front; each
 * compile or rehearsal ends by calling next() again, until the queue is empty and idle() is
 * emitted. The compiled components stay held, and ready() reports the URLs of those that
 * succeeded.
 */
#include "ui/ComponentsAhead.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubator>

namespace pellora::ui {

namespace {

class Rehearsal : public QQmlIncubator {
public:
    Rehearsal(IncubationMode mode, std::function<void()> done) : QQmlIncubator(mode), m_done(std::move(done)) {}

protected:
    void statusChanged(Status status) override {
        // A failed creation counts as done too, otherwise the queue would stall on it.
        if (status == Ready || status == Error) m_done();
    }

private:
    std::function<void()> m_done;
};

}  // namespace

ComponentsAhead::ComponentsAhead(QQmlEngine& engine, QObject* parent) : QObject(parent), m_engine(&engine) {}

ComponentsAhead::~ComponentsAhead() {
    // An instance still being made goes with its incubator.
    if (m_incubator) m_incubator->clear();
}

void ComponentsAhead::prepare(const std::vector<View>& views) {
    for (const View& view : views) {
        // Each URL is queued once, even if its compile failed; for a repeat with another
        // rehearsal, the first one stands.
        if (std::find(m_asked.begin(), m_asked.end(), view.url) != m_asked.end()) continue;
        m_asked.push_back(view.url);
        m_pending.push_back(view);
    }
    // With nothing new to load, this emits idle() before prepare() returns.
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
    // Cleared before idle() is emitted, so a directly connected slot that calls prepare() starts
    // the queue again.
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
    m_loadingRehearsal = view.rehearsal;
    const auto compiled = [this, component] {
        if (component != m_loading) return;
        if (component->isReady() && m_loadingRehearsal) {
            rehearse(*component, *m_loadingRehearsal);
            return;
        }
        next();
    };
    // No further status change would arrive here, so the step is queued instead, which also keeps
    // next() from recursing.
    if (!component->isLoading()) {
        // Compiled already (a view made from it earlier), or failed at once.
        QMetaObject::invokeMethod(this, compiled, Qt::QueuedConnection);
        return;
    }
    connect(component, &QQmlComponent::statusChanged, this, [compiled](QQmlComponent::Status status) {
        if (status != QQmlComponent::Loading) compiled();
    });
}

void ComponentsAhead::rehearse(QQmlComponent& component, const QVariantMap& properties) {
    // Asynchronous incubation is driven by the engine's controller; without one, the instance is
    // made entirely inside create().
    const auto mode = m_engine->incubationController() ? QQmlIncubator::Asynchronous : QQmlIncubator::Synchronous;
    m_incubator = std::make_unique<Rehearsal>(mode, [this] {
        // Called from inside the incubator: it is let go once control is back in the event loop.
        if (QObject* made = m_incubator->object()) made->deleteLater();
        ++m_rehearsed;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_incubator.reset();
                next();
            },
            Qt::QueuedConnection);
    });
    m_incubator->setInitialProperties(properties);
    component.create(*m_incubator);
}

}  // namespace pellora::ui
