#include "ui/models/ReleaseOffMain.hpp"

#include <atomic>

#include <asio/post.hpp>

#include "base/async/WorkerPool.hpp"

namespace pellora::ui {

namespace {

// Set when the thread has gone at exit; constant-initialised, so valid through every destructor.
std::atomic<bool> gone = false;

struct ReleaseThread {
    ~ReleaseThread() {
        gone = true;
        // Without a stop, joining waits for everything queued.
        pool.pool().join();
    }
    base::WorkerPool pool{"pellora.release", 1};
};

}  // namespace

void releaseOffMain(std::function<void()> release) {
    if (!gone) {
        static ReleaseThread thread;
        // Once the program's pools are stopped at quit, a release runs where it is asked for.
        if (!gone && !thread.pool.stopped()) {
            asio::post(thread.pool.executor(), std::move(release));
            return;
        }
    }
    release();
}

}  // namespace pellora::ui
