#pragma once
// Live download progress for the views: one ProgressBox per id (a title, an episode or an
// activity entry), whose three fields notify separately and only on change, so a batch redraws
// only what shows a changed number. The tracker reads its data source's progress stream only
// while a screen that shows live progress is on screen and the application is visible. Main
// thread only; the reading task runs on the main executor and stops when the tracker goes.

#include <QHash>
#include <memory>
#include <optional>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "ui/ViewTask.hpp"
#include "ui/models/LibraryDataSource.hpp"

namespace pellora::ui {

class AppLifecycle;

class ProgressBox final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Boxes are made by the download tracker")
    Q_PROPERTY(double fraction READ fraction NOTIFY fractionChanged)
    // Undefined in QML when absent.
    Q_PROPERTY(QVariant etaSeconds READ etaSecondsValue NOTIFY etaSecondsChanged)
    Q_PROPERTY(QVariant bytesPerSecond READ bytesPerSecondValue NOTIFY bytesPerSecondChanged)
public:
    double fraction() const { return m_fraction; }
    std::optional<double> etaSeconds() const { return m_etaSeconds; }
    std::optional<double> bytesPerSecond() const { return m_bytesPerSecond; }

Q_SIGNALS:
    void fractionChanged();
    void etaSecondsChanged();
    void bytesPerSecondChanged();

private:
    friend class DownloadTracker;
    explicit ProgressBox(const ProgressUpdate& update, QObject* parent);
    void apply(const ProgressUpdate& update);
    QVariant etaSecondsValue() const;
    QVariant bytesPerSecondValue() const;

    double m_fraction;
    std::optional<double> m_etaSeconds;
    std::optional<double> m_bytesPerSecond;
};

class DownloadTracker final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tracker is made by the application model")
    // Grows by one whenever a box is created: a binding that asked for a missing box reads it too.
    Q_PROPERTY(int boxGeneration READ boxGeneration NOTIFY boxGenerationChanged)
public:
    DownloadTracker(std::shared_ptr<LibraryDataSource> source, AppLifecycle* lifecycle, QObject* parent = nullptr);
    ~DownloadTracker() override;

    // The box for the id, or null when none exists yet. The tracker owns it.
    Q_INVOKABLE pellora::ui::ProgressBox* box(const QString& id) const;
    void seed(const ProgressBatch& batch);
    Q_INVOKABLE void acquire();
    Q_INVOKABLE void release();

    int boxGeneration() const { return m_boxGeneration; }
    int consumers() const { return m_consumers; }
    bool following() const { return m_task.running() || m_following; }

Q_SIGNALS:
    void boxGenerationChanged();

private:
    void apply(const ProgressBatch& batch);
    void reevaluate();

    std::shared_ptr<LibraryDataSource> m_source;
    QPointer<AppLifecycle> m_lifecycle;
    QHash<QString, ProgressBox*> m_boxes;
    int m_boxGeneration = 0;
    int m_consumers = 0;
    bool m_following = false;
    ViewTask m_task;
};

}  // namespace pellora::ui
