/*
 * Answers metadata requests from JSON files on disk instead of the network. `answer` splits the
 * path, picks a file by its words, then adapts the text in a fixed order: details are re-labelled
 * for the requested id, image paths are nulled, and searches are narrowed. Each adapting step
 * takes and returns text, and hands its input back unchanged when the JSON lacks the expected
 * shape, so a step that does not apply never spoils the answer. A missing or unreadable file gives
 * a 404 response.
 */
#include "app/services/FixtureMetadataTransport.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "app/services/ResourceBundle.hpp"
#include "base/Files.hpp"
#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "core/metadata/ImageConfiguration.hpp"

namespace pellora::app {
namespace {

constexpr std::array<std::string_view, 5> kImageKeys = {"poster_path", "backdrop_path", "profile_path", "still_path",
                                                        "logo_path"};
constexpr std::array<std::string_view, 4> kNameKeys = {"title", "name", "original_title", "original_name"};

// Empty components are dropped, so "/3//movie/5" gives "3", "movie", "5". When no "/" is left,
// `end` is clamped to the size, which takes in the last component and then moves `start` past the
// end to stop the loop.
std::vector<std::string> pathComponents(const base::Url& url) {
    std::vector<std::string> components;
    const std::string path = url.decodedPath();
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Nulls only keys that are present and adds none, so the document keeps its set of members.
void blank(nlohmann::json& value) {
    if (value.is_object()) {
        for (auto& member : value.items()) blank(member.value());
        for (const auto key : kImageKeys) {
            if (const auto it = value.find(key); it != value.end()) *it = nullptr;
        }
    } else if (value.is_array()) {
        for (auto& element : value) blank(element);
    }
}

// Parsing runs with exceptions off, so malformed text comes back as a discarded value. Bare
// numbers, strings and null are refused too, as callers expect a container.
std::optional<nlohmann::json> parseDocument(const std::string& bytes) {
    auto value = nlohmann::json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !(value.is_object() || value.is_array())) return std::nullopt;
    return value;
}

// `dump` throws on a string that is not valid UTF-8; the empty result lets callers fall back to
// the original bytes.
std::optional<std::string> serialise(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Expects `foldedQuery` to be folded already, as `filterSearch` does; names are folded here, and a
// match anywhere inside one counts.
bool mentions(const nlohmann::json& result, const std::string& foldedQuery) {
    return std::any_of(kNameKeys.begin(), kNameKeys.end(), [&](std::string_view key) {
        const auto it = result.find(key);
        return it != result.end() && it->is_string() &&
               base::foldCaseAndDiacritics(it->get_ref<const std::string&>()).find(foldedQuery) != std::string::npos;
    });
}

// The first "query" item wins. One without a value gives an empty string and a missing one gives
// no value; `filterSearch` leaves the listing whole for both.
std::optional<std::string> queryValue(const base::Url& url) {
    const auto items = url.queryItems();
    if (!items) return std::nullopt;
    for (const auto& item : *items) {
        if (item.name == "query") return item.value.value_or("");
    }
    return std::nullopt;
}

core::MetadataHTTPResponse notFound() {
    return core::MetadataHTTPResponse{
        .status = 404, .headers = {}, .body = R"({"status_message":"Fixture not found"})"};
}

}  // namespace

// The image address is compared once, here, so a later change does not affect this object. Without
// a resource bundle `m_folder` stays empty and requests get a 404.
FixtureMetadataTransport::FixtureMetadataTransport()
    : m_blanksImages(core::ImageConfiguration::current().baseURL == core::kDefaultImageBaseURL) {
    if (const auto bundle = resourceBundle()) m_folder = *bundle / "Resources" / "TMDB";
}

// `m_blanksImages` keeps its default here, so images are blanked whatever the configured address.
FixtureMetadataTransport::FixtureMetadataTransport(std::filesystem::path folder) : m_folder(std::move(folder)) {}

asio::awaitable<core::MetadataHTTPResponse> FixtureMetadataTransport::send(core::MetadataHTTPRequest request) {
    // The documents are a few kilobytes on local disk; reading one costs less than a hop to a thread.
    co_return answer(request);
}

core::MetadataHTTPResponse FixtureMetadataTransport::answer(const core::MetadataHTTPRequest& request) const {
    const auto components = pathComponents(request.url);
    if (!m_folder) return notFound();
    std::optional<std::string> bytes;
    try {
        bytes = base::readFileIfExists(*m_folder / (fixtureName(components) + ".json"));
    } catch (const std::exception&) {
        bytes.reset();
    }
    if (!bytes) return notFound();
    std::string body = *bytes;
    // "3/movie/<id>" and "3/tv/<id>": one details document answers for every listed title.
    if (components.size() == 3 && (components[1] == "movie" || components[1] == "tv")) {
        if (const auto id = base::parseInt64(components[2], base::SignRule::none)) {
            std::optional<std::string> listing;
            try {
                listing = base::readFileIfExists(*m_folder / "search_multi.json");
            } catch (const std::exception&) {
                listing.reset();
            }
            body = detailsFor(body, *id, listing.value_or(std::string()));
        }
    }
    // Must follow `detailsFor`, which copies poster and backdrop paths out of the listing;
    // blanking first would let them back in.
    if (m_blanksImages) body = blankImagePaths(body);
    if (std::find(components.begin(), components.end(), "search") != components.end()) {
        const auto query = queryValue(request.url);
        body = filterSearch(body, query ? std::optional<std::string_view>(*query) : std::nullopt);
    }
    return core::MetadataHTTPResponse{
        .status = 200, .headers = {{"content-type", "application/json"}}, .body = std::move(body)};
}

// The order of the tests decides, since one path may hold several of the words.
// "3/trending/movie/week" gives "trending_all", "3/tv/5/season/1" gives "season_details" before
// "tv" is tried, and "3/person/9/combined_credits" gives "person_credits". "configuration" counts
// only as the last component. A path with none of the words falls back to "trending_all", not to
// an error.
std::string FixtureMetadataTransport::fixtureName(const std::vector<std::string>& components) {
    const auto has = [&](std::string_view name) {
        return std::find(components.begin(), components.end(), name) != components.end();
    };
    if (!components.empty() && components.back() == "configuration") return "configuration";
    if (has("trending")) return "trending_all";
    if (has("search")) return "search_multi";
    if (has("discover") || has("popular")) return has("tv") ? "discover_tv" : "discover_movie";
    if (has("genre")) return "genres_movie";
    if (has("providers")) return "providers";
    if (has("combined_credits")) return "person_credits";
    if (has("person")) return "person_details";
    if (has("collection")) return "collection";
    if (has("season")) return "season_details";
    if (has("tv")) return "tv_details";
    if (has("movie")) return "movie_details";
    return "trending_all";
}

std::string FixtureMetadataTransport::blankImagePaths(const std::string& bytes) {
    auto document = parseDocument(bytes);
    if (!document) return bytes;
    blank(*document);
    return serialise(*document).value_or(bytes);
}

std::string FixtureMetadataTransport::detailsFor(const std::string& bytes, std::int64_t id,
                                                 const std::string& listing) {
    auto document = parseDocument(bytes);
    if (!document || !document->is_object()) return bytes;
    const auto own = document->find("id");
    // A document that already has the requested id keeps its own text and outside ids.
    if (own == document->end() || !own->is_number_integer() || own->get<std::int64_t>() == id) return bytes;
    (*document)["id"] = id;
    (*document)["external_ids"] = {{"id", id}, {"imdb_id", nullptr}, {"tvdb_id", nullptr}};
    if (const auto entries = parseDocument(listing); entries && entries->is_object()) {
        const auto results = entries->find("results");
        if (results != entries->end() && results->is_array()) {
            for (const auto& entry : *results) {
                if (!entry.is_object() || entry.value("id", std::int64_t{-1}) != id) continue;
                // Only members the listing entry has are copied; the rest keep the details
                // document's values. The search stops at the first entry with the id.
                for (const char* key : {"title", "name", "original_title", "original_name", "overview", "release_date",
                                        "first_air_date", "poster_path", "backdrop_path"}) {
                    if (const auto value = entry.find(key); value != entry.end()) (*document)[key] = *value;
                }
                break;
            }
        }
    }
    return serialise(*document).value_or(bytes);
}

std::string FixtureMetadataTransport::filterSearch(const std::string& bytes, std::optional<std::string_view> query) {
    if (!query) return bytes;
    const auto trimmed = base::trimWhitespaceAndNewlines(*query);
    if (trimmed.empty()) return bytes;
    // Folded in the same way as the names in `mentions`; otherwise a query with capitals or
    // accents would miss them.
    const auto folded = base::foldCaseAndDiacritics(base::toLower(trimmed));
    auto document = parseDocument(bytes);
    if (!document || !document->is_object()) return bytes;
    const auto results = document->find("results");
    if (results == document->end() || !results->is_array()) return bytes;
    // One element that is not an object makes the whole list an unknown shape, returned
    // unfiltered.
    if (!std::all_of(results->begin(), results->end(), [](const nlohmann::json& r) { return r.is_object(); })) {
        return bytes;
    }
    // Three matches out of twenty give a total of 3 on one page; no match gives an empty list and
    // a total of 0. The `results` iterator outlives the assignments to the totals because
    // `nlohmann::json` keeps members in a `std::map`, where inserting invalidates nothing.
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& result : *results) {
        if (mentions(result, folded)) kept.push_back(result);
    }
    (*document)["total_results"] = kept.size();
    (*document)["total_pages"] = 1;
    *results = std::move(kept);
    return serialise(*document).value_or(bytes);
}

}  // namespace pellora::app
