/*
 * Awaits the addition and turns its ending into one of four kinds: the returned title, the
 * already-in-library error with its title id, a cancellation, or another exception kept in
 * `failure`.
 */
#include "app/model/LibraryAddition.hpp"

#include <utility>

#include "base/async/Cancellation.hpp"
#include "core/library/LibraryError.hpp"

namespace pellora::app {

asio::awaitable<LibraryAddition> LibraryAddition::of(asio::awaitable<core::Title> addition) {
    LibraryAddition outcome;
    try {
        outcome.title = co_await std::move(addition);
        outcome.kind = Kind::added;
    } catch (const core::LibraryError& error) {
        if (error.kind() == core::LibraryError::Kind::alreadyInLibrary) {
            outcome.kind = Kind::alreadyThere;
            outcome.existing = error.titleId();
        } else {
            outcome.failure = std::current_exception();
        }
    } catch (...) {
        // `kind` starts as failed, so only a cancellation has to change it here.
        outcome.failure = std::current_exception();
        if (base::isCancellation(outcome.failure)) outcome.kind = Kind::cancelled;
    }
    co_return outcome;
}

}  // namespace pellora::app
