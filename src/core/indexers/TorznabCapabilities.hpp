#pragma once
// What a Torznab indexer offers, as read from its capabilities document: result limits, search modes
// with their parameters, and the category tree. Plain values; the reader keeps no shared state.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.hpp"
#include "core/indexers/TorznabSearchFunction.hpp"

namespace pellora::core {

struct TorznabLimits {
    std::optional<std::int64_t> max;
    // The number of results the indexer returns when no limit is asked for ("default" in documents).
    std::optional<std::int64_t> defaultValue;

    friend bool operator==(const TorznabLimits&, const TorznabLimits&) = default;
};

struct TorznabSearchMode {
    bool available = true;
    // Lower case, trimmed, never empty when read from a document.
    std::set<std::string> supportedParams;

    friend bool operator==(const TorznabSearchMode&, const TorznabSearchMode&) = default;
};

struct TorznabCategory {
    std::int64_t id = 0;
    std::string name;
    std::vector<TorznabCategory> subcategories;

    friend bool operator==(const TorznabCategory&, const TorznabCategory&) = default;
};

struct TorznabCapabilities {
    std::optional<std::string> serverTitle;
    TorznabLimits limits;
    // Keyed by the lower-cased mode element name: "search", "tv-search", "movie-search", others kept.
    std::map<std::string, TorznabSearchMode> searchModes;
    std::vector<TorznabCategory> categories;

    // Reads a capabilities document; throws IndexerError. The result always has at least one mode.
    static TorznabCapabilities parse(std::string_view body);

    bool supports(TorznabSearchFunction function) const;
    // The parameter is lower-cased, not trimmed.
    bool supports(TorznabSearchFunction function, std::string_view param) const;
    // Every category in depth-first pre-order, each with its own subcategories.
    std::vector<TorznabCategory> flattenedCategories() const;
    bool containsCategory(std::int64_t id) const;

    // The JSON form: compact, keys sorted, absent values left out.
    std::string toJSON() const;
    // Throws base::JsonError naming the key when one is missing or of the wrong type.
    static TorznabCapabilities fromJSON(std::string_view json);

    friend bool operator==(const TorznabCapabilities&, const TorznabCapabilities&) = default;
};

void readJson(const base::JsonReader& in, TorznabLimits& out);
void writeJson(base::JsonWriter& out, const TorznabLimits& value);
void readJson(const base::JsonReader& in, TorznabSearchMode& out);
void writeJson(base::JsonWriter& out, const TorznabSearchMode& value);
void readJson(const base::JsonReader& in, TorznabCategory& out);
void writeJson(base::JsonWriter& out, const TorznabCategory& value);
void readJson(const base::JsonReader& in, TorznabCapabilities& out);
void writeJson(base::JsonWriter& out, const TorznabCapabilities& value);

}  // namespace pellora::core

// Equal values hash alike; mode parameters and modes are combined without regard to order.
template <>
struct std::hash<pellora::core::TorznabCapabilities> {
    std::size_t operator()(const pellora::core::TorznabCapabilities& capabilities) const noexcept;
};
