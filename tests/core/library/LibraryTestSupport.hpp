/*
 * Lets synchronous tests call coroutine code and gives them predictable input. Titles carry fixed
 * timestamps but random ids, and the clock starts at noon on 15 June 2025, later than those
 * timestamps, so a value stamped by the clock can be told from one set by a builder.
 */
#pragma once
// Runs a repository awaitable to its end on a private io_context and hands back its result or
// rethrows its error; a settable clock; builders of titles and drafts for the catalogue tests.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "base/Date.hpp"
#include "core/library/SeasonDraft.hpp"
#include "core/library/Title.hpp"

namespace pellora::test {

// The handler writes to locals by reference, which works because run() returns only after the
// spawned work and its handler are done. For void an int stands in, since std::optional<void> is
// not allowed.
template <class T>
T await(asio::awaitable<T> work) {
    asio::io_context io;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, auto... value) {
        error = e;
        if constexpr (!std::is_void_v<T>) {
            // After a failure the value passed along is only a placeholder, so it is dropped and
            // the error is rethrown below.
            if (!e) result.emplace(std::move(value)...);
        }
    });
    io.run();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// A clock the test moves by hand.
struct TestClock {
    // Shared, so that functions handed out earlier see later advances and stay usable after the
    // clock itself is gone.
    std::shared_ptr<base::Date> current = std::make_shared<base::Date>(
        std::chrono::sys_days{std::chrono::year{2025} / 6 / 15} + std::chrono::hours{12});
    std::function<base::Date()> function() const {
        return [now = current] { return *now; };
    }
    void advance(std::chrono::microseconds by) const { *current += by; }
};

// The fields are read as UTC, with no time zone applied.
inline base::Date day(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    return base::Date{std::chrono::sys_days{std::chrono::year{y} / m / d} + std::chrono::hours{hour} +
                      std::chrono::minutes{minute}};
}

inline core::Title makeTitle(core::TitleKind kind, std::string name, std::optional<std::int64_t> tmdbId = {},
                             std::optional<std::int64_t> tvdbId = {}) {
    const base::Date added = day(2025, 1, 1);
    return core::Title::make({.id = base::Uuid::random(),
                              .kind = kind,
                              .tmdbId = tmdbId,
                              .tvdbId = tvdbId,
                              .title = std::move(name),
                              .addedAt = added,
                              .createdAt = added,
                              .updatedAt = added});
}

// Seasons with `episodes` episodes each, every draft marked monitored.
inline std::vector<core::SeasonDraft> makeSeasons(std::vector<std::int64_t> numbers, int episodes) {
    std::vector<core::SeasonDraft> seasons;
    // Order and repeats are kept: {1, 1} gives two drafts of season 1. Episodes count from 1 and
    // have no air date.
    for (std::int64_t number : numbers) {
        core::SeasonDraft season{.seasonNumber = number, .monitored = true, .episodes = {}};
        for (int e = 1; e <= episodes; ++e) {
            season.episodes.push_back(core::EpisodeDraft{.episodeNumber = e, .monitored = true});
        }
        seasons.push_back(std::move(season));
    }
    return seasons;
}

}  // namespace pellora::test
