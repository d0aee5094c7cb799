/*
 * Derives links, regional lookups and identifiers from metadata records, and gives SearchResult
 * the equality, hash and JSON overloads that the field tables call. SearchResult holds one of
 * three record kinds, so its functions first settle which kind is present and then pass the record
 * itself to the table-driven code. The case names, the order of the variant's alternatives and the
 * switch in metadataRead share one numbering and must change together.
 */
#include "core/metadata/MetadataRecords.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text/Text.hpp"
#include "core/metadata/MovieRecords.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "core/metadata/SearchRecords.hpp"

namespace pellora::core {

namespace {

// Parsing alone is not enough: a relative reference may parse too, and it would be no use as a
// link.
std::optional<base::Url> absoluteURL(const std::string& text) {
    auto url = base::Url::parse(text);
    if (!url || !url->isAbsolute()) return std::nullopt;
    return url;
}

// The earlier of two optional dates, absent only when both are.
void keepEarliest(std::optional<base::Date>& into, const std::optional<base::Date>& candidate) {
    // An absent candidate never replaces a date, and on a tie the existing one stays.
    if (candidate && (!into || *candidate < *into)) into = candidate;
}

// Indexed by the variant's index when writing and by the switch when reading. Reordering it would
// label records with the wrong kind.
constexpr std::string_view kSearchResultCases[] = {"movie", "series", "person"};

}  // namespace

std::optional<base::Url> Video::youtubeURL() const {
    // The site must match exactly, including case.
    if (site != "YouTube") return std::nullopt;
    return absoluteURL(std::string(kYouTubeWatchPrefix) + key);
}

std::optional<base::Url> Video::externalURL() const {
    // Falls back to the TMDB page both for other sites and when no valid watch link can be formed.
    if (auto watch = youtubeURL()) return watch;
    return absoluteURL(std::string(kTMDBWebsite).append("/video/").append(id));
}

// Returns copies in the original order; the result is empty when nothing qualifies.
std::vector<Video> trailersOf(const std::vector<Video>& videos) {
    std::vector<Video> trailers;
    for (const Video& video : videos) {
        if (video.isTrailer()) trailers.push_back(video);
    }
    return trailers;
}

std::optional<RegionProviders> WatchProviders::providers(std::string_view region) const {
    // Only the argument is upper-cased, so "us" finds "US", but a map key stored in lower case
    // would not be found.
    const auto found = byRegion.find(base::toUpper(region));
    if (found == byRegion.end()) return std::nullopt;
    return found->second;
}

// Takes each kind of date separately, so the result can combine regions: the premiere from one,
// the digital date from another. The certification is not merged, since it belongs to a single
// region.
ReleaseDates MovieDetails::worldwideReleaseDates() const {
    ReleaseDates result;
    for (const auto& [region, dates] : releaseDatesByRegion) {
        keepEarliest(result.premiere, dates.premiere);
        keepEarliest(result.theatrical, dates.theatrical);
        keepEarliest(result.digital, dates.digital);
        keepEarliest(result.physical, dates.physical);
        keepEarliest(result.tv, dates.tv);
    }
    return result;
}

// Falls back field by field: a region with only a theatrical date keeps it and takes the other
// dates from the worldwide minimum. An unknown region gets worldwide dates throughout. The
// certification has no fallback.
ReleaseDates MovieDetails::releaseDates(std::string_view region) const {
    const auto found = releaseDatesByRegion.find(base::toUpper(region));
    const ReleaseDates regional = found == releaseDatesByRegion.end() ? ReleaseDates::empty() : found->second;
    const ReleaseDates worldwide = worldwideReleaseDates();
    return ReleaseDates{
        .premiere = regional.premiere ? regional.premiere : worldwide.premiere,
        .theatrical = regional.theatrical ? regional.theatrical : worldwide.theatrical,
        .digital = regional.digital ? regional.digital : worldwide.digital,
        .physical = regional.physical ? regional.physical : worldwide.physical,
        .tv = regional.tv ? regional.tv : worldwide.tv,
        .certification = regional.certification,
    };
}

std::string PersonCredit::id() const {
    // A job wins over a character even when its text is empty. With neither, the id ends in a
    // dash: title 603 gives "...-603-".
    const std::string& role = job ? *job : character ? *character : std::string();
    return fmt::format("{}-{}-{}", base::rawValue(media), titleID, role);
}

// The number alone does not tell the kinds apart: a movie and a person with the same number return
// the same id.
std::int64_t SearchResult::id() const {
    return std::visit([](const auto& record) { return record.id; }, value);
}

bool metadataEqual(const SearchResult& a, const SearchResult& b) {
    // Must come first: std::get below throws if `b` holds another alternative.
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            return metadata_detail::valueEqual(left, std::get<T>(b.value));
        },
        a.value);
}

bool operator==(const SearchResult& a, const SearchResult& b) { return metadataEqual(a, b); }

void metadataHashInto(std::size_t& seed, const SearchResult& value) {
    // Feeding the index sets apart records of different kinds whose fields happen to feed the same
    // values.
    metadata_detail::feed(seed, value.value.index());
    std::visit([&](const auto& record) { metadata_detail::hashInto(seed, record); }, value.value);
}

// Expects the form {"movie": {"_0": {...}}}, with exactly one known case name. Other members are
// ignored, so {"movie": ..., "note": 1} passes this check, while {} counts 0 and {"movie": ...,
// "series": ...} counts 2, and both are refused.
void metadataRead(const base::JsonReader& in, SearchResult& out) {
    using Kind = MetadataDecodingError::Kind;
    if (!in.isObject()) metadata_detail::failNotObject(in);
    std::optional<std::size_t> found;
    int count = 0;
    const std::vector<std::string> names = in.memberNames();
    for (std::size_t i = 0; i < std::size(kSearchResultCases); ++i) {
        if (std::find(names.begin(), names.end(), kSearchResultCases[i]) != names.end()) {
            found = i;
            ++count;
        }
    }
    if (count != 1)
        throw MetadataDecodingError(Kind::typeMismatch, in.path(), "Invalid number of keys found, expected one.");
    // `found` is certain to be set here, because the count is exactly 1.
    const base::JsonReader inner = in.member(kSearchResultCases[*found]);
    switch (*found) {
        case 0: {
            // A local one-field record sends "_0" through the normal table rules, so a missing or
            // null payload fails with the usual kind and path.
            struct Payload {
                MovieSummary value;
                static constexpr auto metadataFields() { return std::tuple{field("_0", &Payload::value)}; }
            };
            out = SearchResult::movie(metadata_detail::readValue<Payload>(inner).value);
            break;
        }
        case 1: {
            struct Payload {
                SeriesSummary value;
                static constexpr auto metadataFields() { return std::tuple{field("_0", &Payload::value)}; }
            };
            out = SearchResult::series(metadata_detail::readValue<Payload>(inner).value);
            break;
        }
        // Stands for index 2, "person". A fourth case name would land here too unless it gets its
        // own label.
        default: {
            struct Payload {
                PersonSummary value;
                static constexpr auto metadataFields() { return std::tuple{field("_0", &Payload::value)}; }
            };
            out = SearchResult::person(metadata_detail::readValue<Payload>(inner).value);
            break;
        }
    }
}

void metadataWrite(base::JsonWriter& out, const SearchResult& value) {
    out.beginObject();
    // The index picks the name, so metadataRead finds the same alternative again.
    base::JsonWriter caseMember = out.member(kSearchResultCases[value.value.index()]);
    base::JsonWriter payload = caseMember.member("_0");
    std::visit([&](const auto& record) { metadata_detail::writeValue(payload, record); }, value.value);
}

// SearchResult has no field table to satisfy the generic readJson, so these plain overloads
// connect it to the JSON layer.
void readJson(const base::JsonReader& in, SearchResult& out) { metadataRead(in, out); }

void writeJson(base::JsonWriter& out, const SearchResult& value) { metadataWrite(out, value); }

}  // namespace pellora::core
