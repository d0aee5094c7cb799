#pragma once
// The one read interface through which screens obtain library content. Implementations (the
// database-backed and the simulated library) do their work off the main thread, allow calls from
// any thread at once, and resume awaiting callers on their own executors.

#include <optional>
#include <vector>

#include <QString>

#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::ui {

class LibraryDataSource {
public:
    virtual ~LibraryDataSource() = default;

    // Each may fail with a `base::Error`.
    virtual asio::awaitable<std::vector<ShelfModel>> homeShelves() = 0;
    virtual asio::awaitable<std::vector<PosterItem>> library() = 0;
    // Absent when the source has no title with this id (not a failure).
    virtual asio::awaitable<std::optional<TitleDetail>> detail(QString id) = 0;
    virtual asio::awaitable<std::vector<ActivityItem>> activity() = 0;

    // A new unbounded stream of progress batches; production starts now and stops when the
    // consumer stops reading (its end goes, or its wait is cancelled). Never fails, never blocks.
    virtual base::AsyncQueue<ProgressBatch> progressUpdates() = 0;
};

}  // namespace pellora::ui
