/*
 * Connects views to the shared download tracker, both for reading a fraction and for telling the
 * tracker that someone is watching. Both kinds of view object listen for a change of tracker, so
 * it may be set, replaced or destroyed after they were made. A fraction reader works from tracker
 * to box to value, and repeats only the steps after the one that changed. A screen mark compares
 * the tracker it should hold with the one it holds, and moves its single acquire accordingly.
 */
#include "ui/progress/ViewEnvironment.hpp"

#include <QQmlEngine>

#include "ui/models/KeyedListModel.hpp"

namespace pellora::ui {

ViewEnvironment& ViewEnvironment::instance() {
    // Never deleted, so no destructor runs at exit and the reference lasts as long as the process.
    static ViewEnvironment* environment = new ViewEnvironment();
    return *environment;
}

ViewEnvironment* ViewEnvironment::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would own the singleton and delete it together with itself.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ViewEnvironment::setTracker(DownloadTracker* tracker) {
    if (tracker == m_tracker) return;
    // Drops the old tracker's link, or its later end would announce a change that did not happen
    // here.
    if (m_tracker) disconnect(m_tracker, &QObject::destroyed, this, nullptr);
    m_tracker = tracker;
    // A tracker that goes takes itself out of the environment.
    if (tracker) connect(tracker, &QObject::destroyed, this, [this] { Q_EMIT trackerChanged(); });
    Q_EMIT trackerChanged();
}

void ViewEnvironment::setLifecycle(AppLifecycle* lifecycle) {
    if (lifecycle == m_lifecycle) return;
    if (m_lifecycle) disconnect(m_lifecycle, &QObject::destroyed, this, nullptr);
    m_lifecycle = lifecycle;
    // Guarded pointers are already null when destroyed is emitted, so listeners then read no
    // lifecycle.
    if (lifecycle) connect(lifecycle, &QObject::destroyed, this, [this] { Q_EMIT lifecycleChanged(); });
    Q_EMIT lifecycleChanged();
}

LiveFraction::LiveFraction(QObject* parent) : QObject(parent) {
    connect(&ViewEnvironment::instance(), &ViewEnvironment::trackerChanged, this, &LiveFraction::attach);
    attach();
}

void LiveFraction::setProgressId(const QString& id) {
    if (id == m_id) return;
    m_id = id;
    Q_EMIT progressIdChanged();
    findBox();
}

void LiveFraction::setFallback(const QVariant& fallback) {
    // Only numbers count; null and undefined are no fallback.
    const QVariant number = fallback.isValid() && !fallback.isNull() && fallback.canConvert<double>()
                                ? QVariant(fallback.toDouble())
                                : QVariant();
    if (KeyedListModel::sameValue(number, m_fallback)) return;
    m_fallback = number;
    Q_EMIT fallbackChanged();
    // While a box exists its fraction still wins, so the new fallback shows only when there is
    // none.
    refresh();
}

void LiveFraction::attach() {
    DownloadTracker* tracker = ViewEnvironment::instance().tracker();
    // A replaced tracker must no longer trigger lookups when it creates boxes.
    disconnect(m_generation);
    m_tracker = tracker;
    if (tracker) m_generation = connect(tracker, &DownloadTracker::boxGenerationChanged, this, &LiveFraction::findBox);
    findBox();
}

void LiveFraction::findBox() {
    // A missing box is normal: the tracker may create it later, and boxGenerationChanged then
    // leads back here.
    ProgressBox* box = m_tracker && !m_id.isEmpty() ? m_tracker->box(m_id) : nullptr;
    if (box == m_box) {
        refresh();
        return;
    }
    const bool wasLive = live();
    disconnect(m_fraction);
    m_box = box;
    if (box) m_fraction = connect(box, &ProgressBox::fractionChanged, this, &LiveFraction::refresh);
    // Moving from one box to another keeps live true, so only gaining or losing a box signals.
    if (wasLive != live()) Q_EMIT liveChanged();
    refresh();
}

void LiveFraction::refresh() {
    const QVariant next = m_box ? QVariant(m_box->fraction()) : m_fallback;
    if (KeyedListModel::sameValue(next, m_value)) return;
    m_value = next;
    Q_EMIT valueChanged();
}

FollowsLiveProgress::FollowsLiveProgress(QQuickItem* parent) : QQuickItem(parent) {
    connect(&ViewEnvironment::instance(), &ViewEnvironment::trackerChanged, this, &FollowsLiveProgress::update);
}

FollowsLiveProgress::~FollowsLiveProgress() {
    // Null when nothing was acquired or the tracker went first; there is then no count to give
    // back.
    if (m_acquiredFrom) m_acquiredFrom->release();
}

void FollowsLiveProgress::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    Q_EMIT activeChanged();
    update();
}

void FollowsLiveProgress::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // An item can leave its window without being hidden, so a scene change is checked as well as
    // visibility.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) update();
}

void FollowsLiveProgress::componentComplete() {
    QQuickItem::componentComplete();
    update();
}

void FollowsLiveProgress::update() {
    DownloadTracker* wanted = m_active && isVisible() && window() ? ViewEnvironment::instance().tracker() : nullptr;
    // Makes repeated calls harmless: the mark holds at most one count. Hiding releases it once,
    // and showing again acquires it once.
    if (wanted == m_acquiredFrom) return;
    if (m_acquiredFrom) m_acquiredFrom->release();
    m_acquiredFrom = wanted;
    if (wanted) wanted->acquire();
}

}  // namespace pellora::ui
