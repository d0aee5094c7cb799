#pragma once
// Large values a view model lets go of (a list's rows, a library's titles, a prepared catalogue)
// are freed on a thread of their own ("pellora.release"), so dropping the last reference to them
// never holds the main thread. Only plain values go there: nothing that belongs to a thread. Any
// thread.

#include <functional>
#include <memory>
#include <utility>

namespace pellora::ui {

// Runs `release` on the release thread, in the order given; at exit whatever is queued still runs,
// and a release asked for after that runs at once.
void releaseOffMain(std::function<void()> release);

// A shared value whose last reference frees it through releaseOffMain.
template <class T>
std::shared_ptr<T> makeReleasedOffMain(T value) {
    return std::shared_ptr<T>(new T(std::move(value)), [](T* held) {
        try {
            releaseOffMain([held] { delete held; });
        } catch (...) {
            delete held;
        }
    });
}

}  // namespace pellora::ui
