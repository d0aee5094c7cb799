/*
 * Gives catalogue tests fixed, repeatable dates and ready-made records. The clock starts at noon
 * on 15 June 2025, after the 1 January 2025 that makeTitle() stamps on its titles, so a new title
 * is already some months old by that clock.
 */
#pragma once
// A settable clock and builders of titles and drafts for the catalogue tests; their repository calls
// run through runToEnd (support/RunToEnd.hpp).

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/Date.hpp"
#include "core/library/SeasonDraft.hpp"
#include "core/library/Title.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::test {

// A clock the test moves by hand.
struct TestClock {
    // Held by shared pointer so that copies of the clock and the functions it gave out all see one
    // time.
    std::shared_ptr<base::Date> current =
        std::make_shared<base::Date>(std::chrono::sys_days{std::chrono::year{2025} / 6 / 15} + std::chrono::hours{12});
    // The closure keeps its own share of the date, so it stays valid after the TestClock is gone
    // and follows later advances.
    std::function<base::Date()> function() const {
        return [now = current] { return *now; };
    }
    void advance(std::chrono::microseconds by) const { *current += by; }
};

// A day past the end of the month runs over: day(2025, 2, 30) is 2 March 2025.
inline base::Date day(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    return base::Date{std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}} +
                      std::chrono::hours{hour} + std::chrono::minutes{minute}};
}

inline core::Title makeTitle(core::TitleKind kind, std::string name, std::optional<std::int64_t> tmdbId = {},
                             std::optional<std::int64_t> tvdbId = {}) {
    const base::Date added = day(2025, 1, 1);
    // The id is random, so two titles with the same name are still distinct.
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
    for (std::int64_t number : numbers) {
        core::SeasonDraft season{.seasonNumber = number, .monitored = true, .episodes = {}};
        // Numbering starts at 1 in each season: numbers {0, 2} with 3 episodes give seasons 0 and
        // 2, both with episodes 1 to 3.
        for (int e = 1; e <= episodes; ++e) {
            season.episodes.push_back(core::EpisodeDraft{.episodeNumber = e, .monitored = true});
        }
        seasons.push_back(std::move(season));
    }
    return seasons;
}

}  // namespace pellora::test
