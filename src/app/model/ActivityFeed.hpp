#pragma once
// What the activity screen reads and loads: the items of the last load, whether one has answered,
// the load itself (joined while one runs), the live progress of downloads by item id, and whether
// a service container runs behind them (so rows can be retried and acted on). The application
// model's face is `activityFeedOf`. Main thread only; the signals are emitted there.

#include <vector>

#include <QObject>

#include <asio/awaitable.hpp>

#include "ui/models/ActivityListModel.hpp"
#include "ui/progress/DownloadTracker.hpp"

namespace pellora::app {

class ActivityFeed : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::vector<ui::ActivityItem>& items() const = 0;
    virtual bool didLoad() const = 0;
    virtual asio::awaitable<void> load() = 0;
    // None without one.
    virtual ui::DownloadTracker* tracker() const = 0;
    virtual bool hasServices() const = 0;

Q_SIGNALS:
    void itemsChanged();
    void didLoadChanged();
};

}  // namespace pellora::app
