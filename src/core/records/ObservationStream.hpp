#pragma once
// A live query as an asynchronous stream: the current result of `fetch` at once, then a fresh
// result after every committed change to a table the latest fetch read (see
// db/DatabaseObservation.hpp). The stream keeps only the newest undelivered result, so a slow
// consumer gets the newest one, not every one in between; unchanged results are delivered again.
// It never reports an error: a failing fetch ends it. When the consumer stops or drops the stream,
// the observation ends and no further fetch runs. Each call makes an independent stream.
//
// Fetches run on the database's reader threads; results are taken on the consumer's executor.

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/async/AsyncQueue.hpp"
#include "core/records/db/DatabaseObservation.hpp"

namespace pellora::core {

template <class F>
using ObservedResult = std::invoke_result_t<F&, SqlConnection&>;

template <class F>
base::AsyncQueue<ObservedResult<F>> observationStream(const std::shared_ptr<DatabaseWriter>& writer, F fetch) {
    using R = ObservedResult<F>;
    // Named members, not a structured binding: clang 14 cannot capture bindings in lambdas.
    auto created = base::AsyncQueue<R>::create(base::Buffering::newest(1));
    auto stream = std::move(created.first);
    auto producer = std::move(created.second);
    ObservationHandle handle = observe(
        writer, std::move(fetch), [producer](R result) { producer.push(std::move(result)); },
        [producer](std::exception_ptr) { producer.finish(); });
    // The observation lives with the stream: the stream's end cancels it. Only a weak pointer is
    // kept here, so the stream and the observation do not keep each other alive.
    producer.onTermination([observation = handle.detach()](base::Termination) {
        if (auto core = observation.lock()) {
            core->cancel();
        }
    });
    return stream;
}

}  // namespace pellora::core
