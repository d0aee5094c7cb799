/*
 * Describes a search as a kind plus optional fields, where an unset field means the caller gave no
 * such value. The three factories each set the kind and fill only the fields that suit it, leaving
 * the others unset. The kind later decides which of these fields planning reads, so a season on a
 * movie query has no effect.
 */
#pragma once
// The one search request every search path takes: what is sought, independent of any indexer.
// A plain value; request planning turns it into one indexer's parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellora::core {

struct TorznabQuery {
    enum class Kind { generic, tv, movie };

    Kind kind = Kind::generic;
    std::optional<std::string> text;
    std::optional<std::int64_t> season;
    // Written into search text only together with a season; alone it can only travel as the
    // indexer's own episode parameter.
    std::optional<std::int64_t> episode;
    // As the caller holds it, with or without "tt"; planning normalises it.
    std::optional<std::string> imdbID;
    std::optional<std::int64_t> tvdbID;
    std::optional<std::int64_t> tmdbID;
    std::optional<std::int64_t> year;
    // Planning treats an empty list like an unset one, and both fall back to the indexer's
    // configured categories.
    std::optional<std::vector<std::int64_t>> categories;
    std::optional<std::int64_t> limit;
    // Sent only when above zero. Just the generic factory sets it.
    std::optional<std::int64_t> offset;

    static TorznabQuery generic(std::optional<std::string> text, std::optional<std::vector<std::int64_t>> categories,
                                std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
        // Designated initialisers must follow the order in which the fields are declared, so
        // moving a field means reordering these lists too.
        return {.kind = Kind::generic,
                .text = std::move(text),
                .categories = std::move(categories),
                .limit = limit,
                .offset = offset};
    }

    static TorznabQuery tv(std::optional<std::string> title, std::optional<std::int64_t> season,
                           std::optional<std::int64_t> episode, std::optional<std::string> imdbID,
                           std::optional<std::int64_t> tvdbID, std::optional<std::int64_t> tmdbID,
                           std::optional<std::vector<std::int64_t>> categories, std::optional<std::int64_t> limit) {
        return {.kind = Kind::tv,
                .text = std::move(title),
                .season = season,
                .episode = episode,
                .imdbID = std::move(imdbID),
                .tvdbID = tvdbID,
                .tmdbID = tmdbID,
                .categories = std::move(categories),
                .limit = limit};
    }

    // Takes no TVDB ID, season or episode, since movie planning sends none of them.
    static TorznabQuery movie(std::optional<std::string> title, std::optional<std::int64_t> year,
                              std::optional<std::string> imdbID, std::optional<std::int64_t> tmdbID,
                              std::optional<std::vector<std::int64_t>> categories, std::optional<std::int64_t> limit) {
        return {.kind = Kind::movie,
                .text = std::move(title),
                .imdbID = std::move(imdbID),
                .tmdbID = tmdbID,
                .year = year,
                .categories = std::move(categories),
                .limit = limit};
    }

    // Compares field by field as stored: an unset text and a blank one differ here, though both
    // plan to the same request.
    friend bool operator==(const TorznabQuery&, const TorznabQuery&) = default;
};

}  // namespace pellora::core
