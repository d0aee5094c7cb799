#pragma once
// The values the catalogue operations hand the screens: a search hit (`BrowseHit`), a hit offered
// for adding (`CatalogueResult`), the discover page's content (`DiscoverSnapshot`), one dated entry
// of the calendar (`CalendarEvent`), a catalogue title's page (`BrowseDetails`) and a person's
// credits (`Filmography`). Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QString>

#include "base/Date.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "core/library/TitleKind.hpp"
#include "core/metadata/MetadataRecords.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "core/metadata/SearchRecords.hpp"
#include "core/metadata/SeriesRecords.hpp"
#include "ui/models/DisplayModels.hpp"

namespace pellora::app {

// One hit of a catalogue search: a title as a poster (marked when the library holds it) or a person.
struct BrowseHit {
    std::variant<ui::PosterItem, core::PersonSummary> payload;

    const ui::PosterItem* title() const noexcept { return std::get_if<ui::PosterItem>(&payload); }
    const core::PersonSummary* person() const noexcept { return std::get_if<core::PersonSummary>(&payload); }
    // The poster's catalogue id, or "person:" and the person's id.
    QString id() const;

    friend bool operator==(const BrowseHit&, const BrowseHit&) = default;
};

// A catalogue movie or series offered for adding, with the library title it already matches.
struct CatalogueResult {
    core::TitleKind kind = core::TitleKind::movie;
    std::int64_t tmdbID = 0;
    std::string title;
    std::optional<std::int64_t> year;
    std::string overview;
    std::optional<base::Url> posterURL;  // w185
    std::optional<base::Uuid> existing;

    // "movie-603", "series-1399": the identity of a hit in lists.
    std::string id() const;

    friend bool operator==(const CatalogueResult&, const CatalogueResult&) = default;
};

// Everything the discover page shows at once.
struct DiscoverSnapshot {
    std::optional<ui::PosterItem> featured;
    std::vector<ui::PosterItem> trending;
    std::vector<ui::PosterItem> popularMovies;
    std::vector<ui::PosterItem> popularSeries;
    std::vector<ui::PosterItem> newReleases;
    std::vector<ui::PosterItem> upcoming;
    std::vector<ui::PosterItem> recommendations;
    std::vector<core::Genre> genres;
    std::vector<core::WatchProvider> providers;
};

// An episode's air day or a film's release day, placed at the start of that day on the local calendar.
struct CalendarEvent {
    enum class Kind { episode, movie };

    std::string id;       // the episode's or film's UUID text, "fixture-N" for a sample event
    std::string titleID;  // the title page it opens: a library UUID text or a catalogue id
    std::string title;
    std::string subtitle;
    base::Date date{};
    Kind kind = Kind::episode;

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

// A catalogue title as its page shows it.
struct BrowseDetails {
    ui::PosterItem item{ui::PosterItem::Fields{}};
    std::optional<std::string> tagline;
    std::string overview;
    std::optional<std::int64_t> runtime;  // minutes
    std::vector<std::string> genres;
    std::optional<double> score;
    std::optional<std::string> imdbID;
    std::optional<std::string> certification;  // movies, in the current region
    std::vector<core::CastMember> cast;
    std::vector<core::CrewMember> crew;
    std::vector<core::Video> trailers;
    std::vector<core::WatchProvider> providers;
    std::optional<core::CollectionDetails> collection;
    std::vector<ui::PosterItem> recommendations;
    std::vector<core::SeasonDetails> seasons;  // series, ascending by number
};

// A person with their credits, as the metadata service gives them.
struct Filmography {
    core::PersonDetails person;
    core::PersonCredits credits;
};

}  // namespace pellora::app
