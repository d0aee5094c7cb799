/*
 * Reads the indexer list that Prowlarr returns and builds the query items for searching one of its
 * indexers. Parsing is strict about the outer shape, an array of objects, but lenient inside an
 * entry, where ids and flags may come as several JSON types and an entry without a usable id is
 * dropped. An id from the list goes into prowlarrSearchQueryItems, together with categories such
 * as prowlarrSearchCategories chooses.
 */
#include "core/search/ProwlarrIndexerList.hpp"

#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Numbers.hpp"
#include "base/SecretRedactor.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/IndexerJson.hpp"
#include "core/indexers/IndexerText.hpp"
#include "core/indexers/ProwlarrResultParser.hpp"

namespace pellora::core {

namespace {

std::optional<std::int64_t> idOf(const nlohmann::json* value) {
    if (value == nullptr) return std::nullopt;
    // Must come before the signed check, which in nlohmann::json also holds for unsigned numbers:
    // 9223372036854775808, one above the signed maximum, has to give no id rather than a wrapped
    // negative one.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) return indexertext::truncateToInt64(value->get<double>());
    if (value->is_string()) return base::parseInt64(value->get_ref<const std::string&>(), base::SignRule::plusOrMinus);
    return std::nullopt;
}

// A missing flag counts as disabled, and so does text, even "true". Numbers follow the C rule: 0
// is off, anything else is on.
bool enabledOf(const nlohmann::json* value) {
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number_integer() || value->is_number_unsigned()) return value->get<std::int64_t>() != 0;
    if (value->is_number_float()) return value->get<double>() != 0;
    return false;
}

std::optional<ProwlarrIndexer> parseProwlarrIndexer(const nlohmann::json& object) {
    const auto id = idOf(IndexerJson::member(object, "id"));
    if (!id) return std::nullopt;
    // A missing protocol becomes an empty string, so the indexer counts as not Usenet; lowering
    // the case lets "Usenet" match.
    const std::string protocol =
        base::toLower(IndexerJson::textValue(IndexerJson::member(object, "protocol")).value_or(""));
    return ProwlarrIndexer{.id = *id,
                           .enabled = enabledOf(IndexerJson::member(object, "enable")),
                           .isUsenet = protocol == "usenet" || protocol == "2"};
}

}  // namespace

std::vector<ProwlarrIndexer> parseProwlarrIndexerList(std::string_view body) {
    const std::optional<nlohmann::json> json = IndexerJson::parse(body);
    if (!json) {
        // Bare values and over-deep documents are JSON, just not a list.
        if (!nlohmann::json::accept(body)) {
            if (looksLikeHTML(body)) {
                throw IndexerError::malformedResponse(
                    "Prowlarr returned an HTML page instead of JSON. Check the URL base, reverse proxy, or access "
                    "challenge.");
            }
            throw IndexerError::malformedResponse("Prowlarr returned invalid JSON while listing indexers.");
        }
        throw IndexerError::malformedResponse("Prowlarr returned an unexpected indexer list.");
    }
    if (json->is_array()) {
        std::vector<ProwlarrIndexer> indexers;
        // One element that is not an object rejects the whole list, so [{"id": 1}, 5] throws,
        // while [{"id": 1}, {}] gives one indexer. An empty array is valid and gives an empty
        // list.
        for (const auto& element : *json) {
            if (!element.is_object())
                throw IndexerError::malformedResponse("Prowlarr returned an unexpected indexer list.");
        }
        for (const auto& element : *json) {
            if (auto indexer = parseProwlarrIndexer(element)) indexers.push_back(*indexer);
        }
        return indexers;
    }
    // An object with a text message is taken as Prowlarr's own error report and passed on,
    // redacted because such a text may repeat an address with its query.
    if (const nlohmann::json* message = IndexerJson::member(*json, "message");
        message != nullptr && message->is_string()) {
        throw IndexerError::apiError(900,
                                     base::SecretRedactor::redactQueryValues(message->get_ref<const std::string&>()));
    }
    throw IndexerError::malformedResponse("Prowlarr returned an unexpected indexer list.");
}

// The caller's categories win, but an empty list counts as no choice and falls back to the default
// for the kind. A generic query has no default, so its search carries no categories item.
std::vector<std::int64_t> prowlarrSearchCategories(const TorznabQuery& query) {
    if (query.categories && !query.categories->empty()) return *query.categories;
    switch (query.kind) {
        case TorznabQuery::Kind::tv:
            return {5000};
        case TorznabQuery::Kind::movie:
            return {2000};
        case TorznabQuery::Kind::generic:
            break;
    }
    return {};
}

// The year or episode goes into the search text: a movie "Film" of 1999 becomes "Film 1999", and
// season 1, episode 2 of "Show" becomes "Show S01E02". An episode without a season is left out.
std::vector<base::UrlQueryItem> prowlarrSearchQueryItems(const TorznabQuery& query, std::int64_t indexerID,
                                                         const std::vector<std::int64_t>& categories) {
    std::string text(query.text ? base::trimWhitespaceAndNewlines(*query.text) : std::string_view{});
    if (query.kind == TorznabQuery::Kind::movie && query.year) {
        text += " " + std::to_string(*query.year);
    } else if (query.kind == TorznabQuery::Kind::tv && query.season) {
        text += " S" + base::formatZeroPadded(*query.season, 2);
        if (query.episode) text += "E" + base::formatZeroPadded(*query.episode, 2);
    }
    std::vector<base::UrlQueryItem> items;
    items.push_back({"query", text});
    items.push_back({"type", "search"});
    items.push_back({"indexerIds", std::to_string(indexerID)});
    // Each category becomes an item of its own under the same name, not one joined value.
    for (const std::int64_t category : categories) items.push_back({"categories", std::to_string(category)});
    // A limit of 0 or below is raised to 1, whereas an offset of 0 or below is omitted, which
    // leaves the search at its start.
    if (query.limit) items.push_back({"limit", std::to_string(std::max<std::int64_t>(1, *query.limit))});
    if (query.offset && *query.offset > 0) items.push_back({"offset", std::to_string(*query.offset)});
    return items;
}

}  // namespace pellora::core
