#pragma once
// One running play: its status stream (one reader; ends when the play ends) and the task whose
// result is the ready stream. Copies refer to the same play; `cancel` may be called from any
// thread, any number of times.

#include <memory>
#include <utility>

#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"
#include "base/async/Task.hpp"
#include "engine/play/PlayStatus.hpp"
#include "engine/play/PlayStream.hpp"

namespace pellora::engine {

struct PlayOperation {
    std::shared_ptr<base::AsyncQueue<PlayStatus>> statuses;
    base::Task<PlayStream> task;

    // The ready stream, or what ended the play: a PlayPipelineError, an AttachFailure, another error
    // passed on, or the cancellation error.
    asio::awaitable<PlayStream> stream() const { return task.join(); }
    // Asks the play to stop; it stops at its next check and `stream()` then throws the cancellation.
    void cancel() const { task.cancel(); }
};

}  // namespace pellora::engine
