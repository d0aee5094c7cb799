#include "ui/ComponentsAhead.hpp"

#include <algorithm>

#include <QQmlComponent>
#include <QQmlEngine>

namespace pellora::ui {

ComponentsAhead::ComponentsAhead(QQmlEngine& engine, QObject* parent) : QObject(parent), m_engine(&engine) {}

ComponentsAhead::~ComponentsAhead() = default;

void ComponentsAhead::prepare(const std::vector<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (std::find(m_asked.begin(), m_asked.end(), url) != m_asked.end()) continue;
        m_asked.push_back(url);
        m_pending.push_back(url);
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
    const QUrl url = m_pending.front();
    m_pending.erase(m_pending.begin());
    // Parented to this object, which the engine's owner destroys before the engine.
    auto* component = new QQmlComponent(m_engine, url, QQmlComponent::Asynchronous, this);
    m_held.push_back(component);
    m_loading = component;
    if (!component->isLoading()) {
        // Compiled already (a component made from it earlier), or failed at once.
        QMetaObject::invokeMethod(this, &ComponentsAhead::next, Qt::QueuedConnection);
        return;
    }
    connect(component, &QQmlComponent::statusChanged, this, [this, component](QQmlComponent::Status status) {
        if (status == QQmlComponent::Loading || component != m_loading) return;
        next();
    });
}

}  // namespace pellora::ui
