#pragma once
// The answers to the questions the metadata client asks for the screens: one hit of a mixed
// search (`SearchResult`), a collection of films (`CollectionDetails`) and a lookup by an outside
// identifier (`FindResults`). Plain values; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "core/metadata/ImagePath.hpp"
#include "core/metadata/MetadataFields.hpp"
#include "core/metadata/MovieRecords.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "core/metadata/SeriesRecords.hpp"

namespace pellora::core {

// A movie, series or person hit. Its JSON form is an object with one member, "movie", "series" or
// "person", holding an object whose member "_0" is the record.
struct SearchResult {
    std::variant<MovieSummary, SeriesSummary, PersonSummary> value;

    static SearchResult movie(MovieSummary summary) { return {std::move(summary)}; }
    static SearchResult series(SeriesSummary summary) { return {std::move(summary)}; }
    static SearchResult person(PersonSummary summary) { return {std::move(summary)}; }

    const MovieSummary* asMovie() const noexcept { return std::get_if<MovieSummary>(&value); }
    const SeriesSummary* asSeries() const noexcept { return std::get_if<SeriesSummary>(&value); }
    const PersonSummary* asPerson() const noexcept { return std::get_if<PersonSummary>(&value); }

    // The carried record's id: not unique across the three cases.
    std::int64_t id() const;
};

bool metadataEqual(const SearchResult& a, const SearchResult& b);
bool operator==(const SearchResult& a, const SearchResult& b);
void metadataHashInto(std::size_t& seed, const SearchResult& value);
void metadataRead(const base::JsonReader& in, SearchResult& out);
void metadataWrite(base::JsonWriter& out, const SearchResult& value);
void readJson(const base::JsonReader& in, SearchResult& out);
void writeJson(base::JsonWriter& out, const SearchResult& value);

struct CollectionDetails {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> overview;
    std::optional<ImagePath> posterPath;
    std::optional<ImagePath> backdropPath;
    std::vector<MovieSummary> parts;

    static constexpr auto metadataFields() {
        using C = CollectionDetails;
        return std::tuple{field("id", &C::id),
                          field("name", &C::name),
                          field("overview", &C::overview),
                          field("posterPath", &C::posterPath),
                          field("backdropPath", &C::backdropPath),
                          field("parts", &C::parts)};
    }
};

// No hits is an ordinary answer: two empty lists.
struct FindResults {
    std::vector<MovieSummary> movies;
    std::vector<SeriesSummary> series;

    static constexpr auto metadataFields() {
        return std::tuple{field("movies", &FindResults::movies), field("series", &FindResults::series)};
    }
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::SearchResult> {
    std::size_t operator()(const pellora::core::SearchResult& value) const {
        return pellora::core::metadataHash(value);
    }
};
