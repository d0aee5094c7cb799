#pragma once
// Hands a completion back to the caller's executor from another thread. The caller's executor comes
// tracked as outstanding work, and that work travels inside what is posted: released on the
// caller's context once the completion has run, never on the posting thread, which may still be
// letting go of its copy after the caller has resumed and torn its context down.
//
// The posting thread itself holds no strand: a strand's handle shares the strand's state, and the
// last handle to go unlinks it from the context's strand service, so a posting thread that lets go
// of a strand after the caller has finished could be the last and touch a context that is gone.
// The completion is posted to the strand's inner executor (whose handle owns nothing) and enters
// the strand from there, on the caller's context.

#include <optional>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

namespace pellora::base {

namespace detail {

// An untracked executor of the same context that owns no strand.
template <class Executor>
auto strandFreeTarget(const Executor& home) {
    return asio::prefer(home, asio::execution::outstanding_work.untracked);
}

inline asio::any_io_executor strandFreeTarget(const asio::any_io_executor& home);

template <class Inner>
auto strandFreeTarget(const asio::strand<Inner>& home) {
    return strandFreeTarget(home.get_inner_executor());
}

template <class Inner>
using TrackedOf =
    std::decay_t<decltype(asio::prefer(std::declval<Inner>(), asio::execution::outstanding_work.tracked))>;

// The strands a type-erased handle can hold here, counted or not.
template <class Inner>
using StrandsOf = std::tuple<asio::strand<Inner>, asio::strand<TrackedOf<Inner>>>;
using KnownStrands = decltype(std::tuple_cat(StrandsOf<asio::io_context::executor_type>{},
                                             StrandsOf<asio::thread_pool::executor_type>{}));

template <class... Strands>
std::optional<asio::any_io_executor> innerOfKnownStrand(const asio::any_io_executor& home, std::tuple<Strands...>*) {
    std::optional<asio::any_io_executor> inner;
    // (This Asio's target<T>() does not check the type; target_type() does.)
    static_cast<void>(((home.target_type() == typeid(Strands)
                            ? (inner = strandFreeTarget(home.target<Strands>()->get_inner_executor()), true)
                            : false) ||
                       ...));
    return inner;
}

inline asio::any_io_executor strandFreeTarget(const asio::any_io_executor& home) {
    using AnyStrand = asio::strand<asio::any_io_executor>;
    if (!home) return home;
    if (home.target_type() == typeid(AnyStrand))
        return strandFreeTarget(home.target<AnyStrand>()->get_inner_executor());
    if (auto inner = innerOfKnownStrand(home, static_cast<KnownStrands*>(nullptr))) return std::move(*inner);
    return asio::prefer(home, asio::execution::outstanding_work.untracked);
}

}  // namespace detail

template <class Executor, class F>
void postHome(Executor home, F completion) {
    const auto target = detail::strandFreeTarget(home);
    asio::post(target, [work = std::move(home), completion = std::move(completion)]() mutable {
        asio::dispatch(work, std::move(completion));
    });
}

}  // namespace pellora::base
