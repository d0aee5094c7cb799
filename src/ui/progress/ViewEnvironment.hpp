#pragma once
// How views reach live download progress. `ViewEnvironment` holds what the application places
// around its views: the one download tracker and the lifecycle watcher (either may be absent). `LiveFraction` is what a
// ring or a percentage reads: the fraction of the tracker's box for an id, else the fallback, else undefined; it
// follows box creation and the box's fraction only. `FollowsLiveProgress` marks a screen: while it
// is on screen (effectively visible in a window) it counts as one consumer of the tracker.
// Main thread only.

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>

#include "ui/lifecycle/AppLifecycle.hpp"
#include "ui/progress/DownloadTracker.hpp"

class QQmlEngine;
class QJSEngine;

namespace pellora::ui {

class ViewEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(pellora::ui::DownloadTracker* tracker READ tracker WRITE setTracker NOTIFY trackerChanged)
    // Artwork views keep decoded images only while its `imagesResident` holds; none: always.
    Q_PROPERTY(pellora::ui::AppLifecycle* lifecycle READ lifecycle WRITE setLifecycle NOTIFY lifecycleChanged)
public:
    static ViewEnvironment& instance();
    static ViewEnvironment* create(QQmlEngine*, QJSEngine*);

    DownloadTracker* tracker() const { return m_tracker; }
    void setTracker(DownloadTracker* tracker);
    AppLifecycle* lifecycle() const { return m_lifecycle; }
    void setLifecycle(AppLifecycle* lifecycle);

Q_SIGNALS:
    void trackerChanged();
    void lifecycleChanged();

private:
    ViewEnvironment() = default;
    QPointer<DownloadTracker> m_tracker;
    QPointer<AppLifecycle> m_lifecycle;
};

class LiveFraction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString progressId READ progressId WRITE setProgressId NOTIFY progressIdChanged)
    // A number, or undefined for none.
    Q_PROPERTY(QVariant fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
    // The live fraction, else the fallback, else undefined.
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    // True while the value comes from a tracker's box.
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
public:
    explicit LiveFraction(QObject* parent = nullptr);

    QString progressId() const { return m_id; }
    void setProgressId(const QString& id);
    QVariant fallback() const { return m_fallback; }
    void setFallback(const QVariant& fallback);
    QVariant value() const { return m_value; }
    bool live() const { return m_box != nullptr; }

Q_SIGNALS:
    void progressIdChanged();
    void fallbackChanged();
    void valueChanged();
    void liveChanged();

private:
    void attach();
    void findBox();
    void refresh();

    QString m_id;
    QVariant m_fallback;
    QVariant m_value;
    QPointer<DownloadTracker> m_tracker;
    QPointer<ProgressBox> m_box;
    QMetaObject::Connection m_generation;
    QMetaObject::Connection m_fraction;
};

class FollowsLiveProgress : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // False withdraws the mark without hiding anything.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit FollowsLiveProgress(QQuickItem* parent = nullptr);
    ~FollowsLiveProgress() override;

    bool active() const { return m_active; }
    void setActive(bool active);
    // Whether this mark currently counts as a consumer.
    bool acquired() const { return m_acquiredFrom != nullptr; }

Q_SIGNALS:
    void activeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    void update();

    bool m_active = true;
    QPointer<DownloadTracker> m_acquiredFrom;
};

}  // namespace pellora::ui
