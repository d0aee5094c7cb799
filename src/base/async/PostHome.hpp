#pragma once
// Hands a completion back to the caller's executor from another thread. The caller's executor comes
// tracked as outstanding work, and that work travels inside what is posted: released on the
// caller's context once the completion has run, never on the posting thread, which may still be
// letting go of its copy after the caller has resumed and torn its context down.

#include <utility>

#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

namespace pellora::base {

template <class Executor, class F>
void postHome(Executor home, F completion) {
    const auto target = asio::prefer(home, asio::execution::outstanding_work.untracked);
    asio::post(target, [work = std::move(home), completion = std::move(completion)]() mutable {
        const auto guard = std::move(work);
        std::move(completion)();
    });
}

}  // namespace pellora::base
