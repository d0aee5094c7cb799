/*
 * Describes what the user is looking for (a movie, a season or certain episodes) and tells how a
 * parsed release relates to it. The factories all go through one constructor, which prepares the
 * normalized titles that `matchesTitle` looks up. `match` compares only the content, not the
 * title, so a caller that needs both must ask both. `coveredRuntimeMinutes` estimates the playing
 * time of a release, from which a bitrate can be derived.
 */
#include "core/decisions/WantedItem.hpp"

#include <algorithm>
#include <cmath>

#include "base/HashCombine.hpp"
#include "base/Numbers.hpp"
#include "base/text/CanonicalText.hpp"
#include "core/release/ReleaseParser.hpp"

namespace pellora::core {
namespace {

bool contains(const std::vector<std::int64_t>& list, std::int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string joined(const std::vector<std::int64_t>& numbers, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i) out += separator;
        out += std::to_string(numbers[i]);
    }
    return out;
}

// "S01E02E13": two digits at least, longer numbers in full.
std::string seasonEpisodeCode(std::int64_t season, const std::vector<std::int64_t>& episodes) {
    std::string out = "S" + base::formatZeroPadded(season, 2);
    for (std::int64_t e : episodes) out += "E" + base::formatZeroPadded(e, 2);
    return out;
}

// Text for the expected side of a mismatch. For episodes an air date takes precedence over season
// and episode numbers, and those over absolute numbers; if none is set, the bare title is used.
std::string expectedText(const WantedItem& item) {
    if (const auto* movie = std::get_if<WantedItem::Movie>(&item.scope)) {
        return movie->year ? item.title + " (" + std::to_string(*movie->year) + ")" : item.title;
    }
    if (const auto* season = std::get_if<WantedItem::Season>(&item.scope)) {
        return item.title + " season " + std::to_string(season->number);
    }
    const auto& e = std::get<WantedItem::Episodes>(item.scope);
    if (e.airDate) return item.title + " " + e.airDate->description();
    if (e.season && !e.numbers.empty()) return item.title + " " + seasonEpisodeCode(*e.season, e.numbers);
    if (!e.absolute.empty()) return item.title + " episode " + joined(e.absolute, ", ");
    return item.title;
}

// Text for the found side of a mismatch, chosen by the parsed kind.
std::string foundText(const ParsedRelease& parsed) {
    switch (parsed.kind) {
        case MediaKind::movie:
            return "a movie";
        case MediaKind::episode:
            // Guards `front` below, which must not be called on an empty list.
            if (parsed.seasons.empty()) return "an episode";
            return seasonEpisodeCode(parsed.seasons.front(), parsed.episodes);
        case MediaKind::seasonPack:
            return "season " + joined(parsed.seasons, ", ");
        case MediaKind::multiSeason:
            return "seasons " + joined(parsed.seasons, ", ");
        case MediaKind::completeSeries:
            return "a complete series";
        case MediaKind::daily:
            return parsed.airDate ? "episode of " + parsed.airDate->description() : "a daily episode";
        case MediaKind::animeAbsolute:
            return "anime episode " + joined(parsed.absoluteEpisodes, "-");
        case MediaKind::unknown:
            break;
    }
    return "unidentified content";
}

// Season 0 counts as held by any multi-season release, even when its list of seasons does not name
// it.
bool seasonPackHolds(const ParsedRelease& parsed, std::int64_t season) {
    return contains(parsed.seasons, season) || (season == 0 && parsed.kind == MediaKind::multiSeason);
}

}  // namespace

WantedItem::WantedItem(std::string title_, std::vector<std::string> aliases_, Scope scope_,
                       std::optional<double> runtimeMinutes_, std::optional<std::int64_t> episodeCount_)
    : title(std::move(title_)),
      aliases(std::move(aliases_)),
      scope(std::move(scope_)),
      runtimeMinutes(runtimeMinutes_),
      episodeCount(episodeCount_) {
    // Reads the members, not the parameters, which have already been moved from. The set is filled
    // here once, so a later change to `title` or `aliases` would not reach it.
    m_normalizedTitles.insert(ReleaseParser::normalizeTitle(title));
    for (const std::string& alias : aliases) m_normalizedTitles.insert(ReleaseParser::normalizeTitle(alias));
    if (const auto* movie = std::get_if<Movie>(&scope); movie && movie->year) {
        // Lets a movie match when the year has stayed in the parsed title, such as "Title 2012"
        // for "Title" from 2012.
        m_normalizedTitles.insert(ReleaseParser::normalizeTitle(title + " " + std::to_string(*movie->year)));
    }
}

WantedItem WantedItem::movie(std::string title, std::optional<std::int64_t> year, std::optional<double> runtimeMinutes,
                             std::vector<std::string> aliases) {
    return WantedItem(std::move(title), std::move(aliases), Movie{year}, runtimeMinutes, std::nullopt);
}

WantedItem WantedItem::episode(std::string title, std::optional<std::int64_t> season,
                               std::vector<std::int64_t> episodes, std::vector<std::int64_t> absolute,
                               std::optional<AirDate> airDate, std::optional<double> runtimeMinutes,
                               std::optional<std::int64_t> seasonEpisodeCount, std::vector<std::string> aliases) {
    return WantedItem(std::move(title), std::move(aliases),
                      Episodes{season, std::move(episodes), std::move(absolute), airDate}, runtimeMinutes,
                      seasonEpisodeCount);
}

WantedItem WantedItem::season(std::string title, std::int64_t season, std::optional<std::int64_t> episodeCount,
                              std::optional<double> runtimeMinutes, std::vector<std::string> aliases) {
    return WantedItem(std::move(title), std::move(aliases), Season{season}, runtimeMinutes, episodeCount);
}

// Canonical equality with the main title is enough by itself. Otherwise the normalized parsed
// title must be in the prepared set, which covers aliases and the movie title with its year.
bool WantedItem::matchesTitle(const ParsedRelease& parsed) const {
    if (base::canonicallyEqual(parsed.title, title)) return true;
    return m_normalizedTitles.contains(ReleaseParser::normalizeTitle(parsed.title));
}

// Exact means the release is the wanted item, Pack that it holds the item among other content.
// Each scope sets at most one of the two flags, and if neither is set the result is a mismatch
// with both descriptions.
WantedItem::Match WantedItem::match(const ParsedRelease& parsed) const {
    const MediaKind kind = parsed.kind;
    bool exact = false;
    bool pack = false;
    if (std::holds_alternative<Movie>(scope)) {
        // A release of unknown kind is accepted as a movie, as a bare name may show nothing that
        // marks its kind.
        exact = kind == MediaKind::movie || kind == MediaKind::unknown;
    } else if (const auto* s = std::get_if<Season>(&scope)) {
        // A wanted season is never matched exactly; only releases that hold several episodes
        // qualify, so a single episode falls to the default and becomes a mismatch.
        switch (kind) {
            case MediaKind::seasonPack:
            case MediaKind::multiSeason:
                pack = seasonPackHolds(parsed, s->number);
                break;
            case MediaKind::completeSeries:
                pack = true;
                break;
            case MediaKind::animeAbsolute:
                // Absolute numbers carry no season, so more than one episode is taken as a pack
                // without checking which season it belongs to.
                pack = parsed.absoluteEpisodes.size() > 1;
                break;
            default:
                break;
        }
    } else {
        const auto& e = std::get<Episodes>(scope);
        switch (kind) {
            case MediaKind::episode:
                // Every wanted number must be in the release, but the release may hold more:
                // wanting E02 matches E01E02 exactly. The check for empty numbers is needed
                // because `all_of` is true for an empty list.
                exact = e.season && !e.numbers.empty() && contains(parsed.seasons, *e.season) &&
                        std::all_of(e.numbers.begin(), e.numbers.end(),
                                    [&](std::int64_t n) { return contains(parsed.episodes, n); });
                break;
            case MediaKind::seasonPack:
            case MediaKind::multiSeason:
                pack = e.season && seasonPackHolds(parsed, *e.season);
                break;
            case MediaKind::completeSeries:
                pack = true;
                break;
            case MediaKind::daily:
                // Both dates must be present, since two missing dates would otherwise compare
                // equal.
                exact = e.airDate && parsed.airDate && *e.airDate == *parsed.airDate;
                break;
            case MediaKind::animeAbsolute:
                // Wanting episode 12, a release of 12 alone is exact, while one listing 11 and 12
                // is a pack.
                if (!e.absolute.empty() && std::all_of(e.absolute.begin(), e.absolute.end(), [&](std::int64_t n) {
                        return contains(parsed.absoluteEpisodes, n);
                    })) {
                    (parsed.absoluteEpisodes.size() < 2 ? exact : pack) = true;
                }
                break;
            case MediaKind::movie:
            case MediaKind::unknown:
                // Specials are often named without an episode number, so for season 0 a release
                // marked as special is taken as a possible holder. A missing season does not equal
                // 0 and gives no match.
                pack = e.season == 0 && parsed.isSpecial;
                break;
        }
    }
    if (exact) return Exact{};
    if (pack) return Pack{};
    return Mismatch{expectedText(*this), foundText(parsed)};
}

// `runtimeMinutes` is the length of one episode, or of the movie, and is multiplied by the number
// of episodes the release holds. Nullopt means the length cannot be told.
std::optional<double> WantedItem::coveredRuntimeMinutes(const ParsedRelease& parsed) const {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values.
    if (!runtimeMinutes || !(*runtimeMinutes > 0)) return std::nullopt;
    const double r = *runtimeMinutes;
    switch (parsed.kind) {
        case MediaKind::episode:
            // At 45 minutes, a release of two episodes covers 90. An empty episode list counts as
            // one episode.
            return r * static_cast<double>(std::max<std::size_t>(parsed.episodes.size(), 1));
        case MediaKind::animeAbsolute:
            return r * static_cast<double>(std::max<std::size_t>(parsed.absoluteEpisodes.size(), 1));
        case MediaKind::seasonPack:
        case MediaKind::multiSeason:
            if (episodeCount) return r * static_cast<double>(*episodeCount);
            return std::nullopt;
        case MediaKind::completeSeries:
            return std::nullopt;
        case MediaKind::daily:
            return r;
        case MediaKind::movie:
        case MediaKind::unknown:
            // An unidentified release is given the full runtime only when a movie is wanted; for a
            // series nothing tells how many episodes it holds.
            return isMovie() ? std::optional<double>(r) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace pellora::core

// Combines the fields that describe the item. The normalized titles are left out because they
// derive from the title, aliases and scope. A field that takes part in equality may be skipped
// here, but one that does not must never be added, or equal items could hash differently.
std::size_t std::hash<pellora::core::WantedItem>::operator()(const pellora::core::WantedItem& item) const noexcept {
    using namespace pellora::core;
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, item.title);
    // The alias count goes in first so that the end of the list is marked before further fields
    // follow.
    pellora::base::hashCombine(seed, item.aliases.size());
    for (const auto& alias : item.aliases) pellora::base::hashCombine(seed, alias);
    // The scope index separates a movie from a season that happens to hold the same number.
    pellora::base::hashCombine(seed, item.scope.index());
    if (const auto* m = std::get_if<WantedItem::Movie>(&item.scope)) {
        pellora::base::hashCombine(seed, m->year.value_or(-1));
    } else if (const auto* s = std::get_if<WantedItem::Season>(&item.scope)) {
        pellora::base::hashCombine(seed, s->number);
    } else {
        const auto& e = std::get<WantedItem::Episodes>(item.scope);
        // A missing value is hashed as -1. An item really holding -1 would collide with it, which
        // costs some speed in a hash table but does not affect correctness.
        pellora::base::hashCombine(seed, e.season.value_or(-1));
        for (auto n : e.numbers) pellora::base::hashCombine(seed, n);
        for (auto n : e.absolute) pellora::base::hashCombine(seed, n);
        if (e.airDate) {
            pellora::base::hashCombine(seed, e.airDate->year);
            pellora::base::hashCombine(seed, e.airDate->month);
            pellora::base::hashCombine(seed, e.airDate->day);
        }
    }
    pellora::base::hashCombine(seed, item.runtimeMinutes.value_or(-1.0));
    pellora::base::hashCombine(seed, item.episodeCount.value_or(-1));
    return seed;
}
