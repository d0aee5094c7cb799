#include "ui/models/ReleaseOffMain.hpp"

#include <atomic>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "base/NamedThread.hpp"

namespace pellora::ui {

namespace {

// Set when the thread has gone at exit; constant-initialised, so valid through every destructor.
std::atomic<bool> gone = false;

struct ReleaseThread {
    ReleaseThread() {
        asio::post(pool, [] { base::nameCurrentThread("pellora.release"); });
    }
    ~ReleaseThread() {
        gone = true;
        // Without a stop, joining waits for everything queued.
        pool.join();
    }
    asio::thread_pool pool{1};
};

}  // namespace

void releaseOffMain(std::function<void()> release) {
    if (!gone) {
        static ReleaseThread thread;
        if (!gone) {
            asio::post(thread.pool, std::move(release));
            return;
        }
    }
    release();
}

}  // namespace pellora::ui
