/*
 * Describes people and the titles they worked on. PersonDetails does not contain the filmography:
 * PersonCredits is a separate record without a person id, so the caller has to remember whose it
 * is. Movies and series share one PersonCredit type, told apart by its media value, whose text
 * form is registered in the base namespace between the two halves of the file. That registration
 * follows the enum it names and comes before the record that lists the credits.
 */
#pragma once
// People in the metadata model: a person as a search hit (`PersonSummary`), the head of a
// filmography (`PersonDetails`) and the filmography itself (`PersonCredits` of `PersonCredit`).
// Plain values; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/RawValue.hpp"
#include "core/metadata/ImagePath.hpp"
#include "core/metadata/MetadataFields.hpp"

namespace pellora::core {

// The light form, with four members that PersonDetails declares again for itself.
struct PersonSummary {
    std::int64_t id = 0;
    std::string name;
    std::optional<ImagePath> profilePath;
    std::optional<std::string> knownForDepartment;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &PersonSummary::id), field("name", &PersonSummary::name),
                          field("profilePath", &PersonSummary::profilePath),
                          field("knownForDepartment", &PersonSummary::knownForDepartment)};
    }
};

struct PersonDetails {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> biography;
    std::optional<base::Date> birthday;
    // Absent can mean that the person is living or that the date is unknown; the record cannot
    // tell the two apart.
    std::optional<base::Date> deathday;
    std::optional<std::string> placeOfBirth;
    std::optional<ImagePath> profilePath;
    std::optional<std::string> knownForDepartment;
    std::optional<std::string> homepage;
    // Held directly here, whereas films and series keep theirs inside ExternalIDs.
    std::optional<std::string> imdbID;

    static constexpr auto metadataFields() {
        using P = PersonDetails;
        return std::tuple{field("id", &P::id),
                          field("name", &P::name),
                          field("biography", &P::biography),
                          field("birthday", &P::birthday),
                          field("deathday", &P::deathday),
                          field("placeOfBirth", &P::placeOfBirth),
                          field("profilePath", &P::profilePath),
                          field("knownForDepartment", &P::knownForDepartment),
                          field("homepage", &P::homepage),
                          field("imdbID", &P::imdbID)};
    }
};

// One movie or series of a person's filmography, with the person's role in it.
struct PersonCredit {
    // The order matters: the names registered for this enum further down are listed in the same
    // order.
    enum class Media { movie, tv };

    Media media = Media::movie;
    // Must be read together with media, since a movie and a series can have the same number. The
    // text id joins them: a series numbered 42 with no job and the character "Nurse" gives
    // "tv-42-Nurse", and with neither it gives "tv-42-". Two credits with the same title and job
    // therefore share an id.
    std::int64_t titleID = 0;
    std::string title;
    std::optional<std::string> character;
    // Its presence alone decides isCrew; character and department are not looked at.
    std::optional<std::string> job;
    std::optional<std::string> department;
    std::optional<base::Date> date;
    std::optional<ImagePath> posterPath;
    std::optional<ImagePath> backdropPath;
    std::optional<double> voteAverage;
    std::optional<std::int64_t> voteCount;
    std::optional<double> popularity;
    // Optional for both kinds of title; nothing here ties it to media being tv.
    std::optional<std::int64_t> episodeCount;
    std::optional<std::string> overview;

    // "movie" or "tv", "-", the title id, "-", then the job, else the character, else nothing.
    std::string id() const;
    // A job is present (an empty one too).
    bool isCrew() const noexcept { return job.has_value(); }

    static constexpr auto metadataFields() {
        using P = PersonCredit;
        return std::tuple{field("media", &P::media),
                          field("titleID", &P::titleID),
                          field("title", &P::title),
                          field("character", &P::character),
                          field("job", &P::job),
                          field("department", &P::department),
                          field("date", &P::date),
                          field("posterPath", &P::posterPath),
                          field("backdropPath", &P::backdropPath),
                          field("voteAverage", &P::voteAverage),
                          field("voteCount", &P::voteCount),
                          field("popularity", &P::popularity),
                          field("episodeCount", &P::episodeCount),
                          field("overview", &P::overview)};
    }
};

}  // namespace pellora::core

namespace pellora::base {

// A specialisation has to be declared in a namespace that encloses its template, which is why core
// is closed above and reopened below. It must also come before any code that would instantiate the
// template for Media.
template <>
struct RawValueNames<core::PersonCredit::Media> {
    // Position 0 is movie and position 1 is tv. A new enumerator needs its text at the matching
    // position and a larger array size.
    static constexpr std::array<std::string_view, 2> names{"movie", "tv"};
};

}  // namespace pellora::base

namespace pellora::core {

// The same title can appear in both lists when the person acted in it and also worked on it. Which
// list an entry sits in is up to the code that fills them; isCrew does not consult it.
struct PersonCredits {
    std::vector<PersonCredit> cast;
    std::vector<PersonCredit> crew;

    // Makes a blank filmography; it does not test whether an existing one is empty.
    static PersonCredits empty() { return {}; }

    static constexpr auto metadataFields() {
        return std::tuple{field("cast", &PersonCredits::cast), field("crew", &PersonCredits::crew)};
    }
};

}  // namespace pellora::core
