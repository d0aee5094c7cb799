/*
 * Answers Torznab requests with generated XML. The HTTP server hands each request to
 * State::handle, which logs it, checks path and key, and picks the answer by function; a search
 * then waits out the latency, fetches the releases, filters them and renders the feed. The state
 * is shared between the TorznabFixtureServer and the server's handler, and its mutex guards the
 * request log, which requests() may read from another thread. The filter, log line and document
 * functions are static and do not touch that state.
 */
#include "engine/demo/TorznabFixtureServer.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::engine {
namespace {

using Request = LoopbackHTTPServer::Request;
using Response = LoopbackHTTPServer::Response;

constexpr std::string_view kContentType = "application/xml; charset=utf-8";
// Both names must stay in lower case, because filter() looks for them in lower-cased query text.
constexpr std::string_view kSeriesName = "pellora test pattern";
constexpr std::string_view kMovieName = "pellora demo reel";

// Takes as long for every key of the right length, so the comparison tells nothing of the key.
bool sameKey(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    // Collects the differing bits of all byte pairs: equal bytes add nothing, while `a` against
    // `b` adds 3. The loop does not stop at the first difference, so the time taken does not show
    // where it lies.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

// A decimal signed integer, a leading "+" or "-" allowed, nothing else around it.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    // from_chars accepts a leading "-" but not "+", so the plus is removed by hand. Without the
    // second test, "+-5" would then be read as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses trailing characters ("12a"), numbers beyond 64 bits and empty text, including a lone
    // "+".
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// An absent item gives nullopt, a present but empty one an empty view. The view points into
// `query` and is valid only as long as that map is unchanged.
std::optional<std::string_view> item(const TorznabFixtureServer::Query& query, const std::string& name) {
    const auto found = query.find(name);
    if (found == query.end()) return std::nullopt;
    return std::string_view(found->second);
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A regular-expression word character: letters, marks, digits and connector punctuation.
bool isWordScalar(char32_t scalar) {
    return scalar == U'_' || base::isLetter(scalar) || base::isMark(scalar) || base::isNumber(scalar) ||
           base::generalCategory(scalar) == base::GeneralCategory::connectorPunctuation;
}

// Tells whether the character ending just before `position` is a word character. It steps back
// over UTF-8 continuation bytes to the lead byte, so an "é" stored in two bytes is judged as one
// letter. The start of the text counts as no word.
bool wordBefore(std::string_view text, std::size_t position) {
    if (position == 0) return false;
    std::size_t start = position - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t offset = start;
    return isWordScalar(base::decodeUtf8(text.substr(0, position), offset));
}

// The end of the text counts as a word boundary, so a season number may be the last thing in a
// query.
bool wordAt(std::string_view text, std::size_t position) {
    if (position >= text.size()) return false;
    std::size_t offset = position;
    return isWordScalar(base::decodeUtf8(text, offset));
}

// Returns `position` itself when no digit stands there, which is how the callers recognise an
// empty run.
std::size_t digitsFrom(std::string_view text, std::size_t position) {
    std::size_t end = position;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
    return end;
}

// The first "s<digits>e<digits>": both numbers, when both parse.
std::optional<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> seasonEpisodeIn(
    std::string_view text) {
    // Tries each "s" in turn. In "tests s02e05" the first two fail, as no digit follows them, and
    // the third gives 2 and 5. No word boundary is asked for, and the text must already be in
    // lower case.
    for (std::size_t s = text.find('s'); s != std::string_view::npos; s = text.find('s', s + 1)) {
        const std::size_t seasonEnd = digitsFrom(text, s + 1);
        if (seasonEnd == s + 1 || seasonEnd >= text.size() || text[seasonEnd] != 'e') continue;
        const std::size_t episodeEnd = digitsFrom(text, seasonEnd + 1);
        if (episodeEnd == seasonEnd + 1) continue;
        // The digits are known to be there, so an inner value is empty only when its number does
        // not fit 64 bits.
        return std::pair{parseInteger(text.substr(s + 1, seasonEnd - s - 1)),
                         parseInteger(text.substr(seasonEnd + 1, episodeEnd - seasonEnd - 1))};
    }
    return std::nullopt;
}

// The digits of the first "s<digits>" that stands as a word of its own.
std::optional<std::string_view> seasonWordIn(std::string_view text) {
    // "s02" in "pattern s02" gives "02". In "s02e05" the "e" after the digits is a word character,
    // so it does not match, and neither does the last "s" of "tests2", which follows a letter.
    for (std::size_t s = text.find('s'); s != std::string_view::npos; s = text.find('s', s + 1)) {
        if (wordBefore(text, s)) continue;
        const std::size_t end = digitsFrom(text, s + 1);
        if (end == s + 1 || wordAt(text, end)) continue;
        return text.substr(s + 1, end - s - 1);
    }
    return std::nullopt;
}

// Makes text fit for elements and double-quoted attributes; single quotes need no change there.
// Working in one pass keeps the ampersands of inserted entities from being escaped again, and
// bytes of multi-byte characters pass through as they are.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Response xmlResponse(int status, std::string body) {
    return Response{.status = status, .contentType = std::string(kContentType), .body = std::move(body), .headers = {}};
}

}  // namespace

// Kept apart from the TorznabFixtureServer so that the handler can share ownership of it without
// pointing at that object. The configuration is set before the server is created and not changed
// afterwards.
struct TorznabFixtureServer::State {
    Configuration configuration;
    mutable std::mutex mutex;
    std::vector<std::string> lines;

    // The request is taken by value so that it lives in the coroutine across the latency wait; the
    // views that item() returns point into it.
    asio::awaitable<Response> handle(Request request) {
        {
            // The lock ends with this block, well before the coroutine can suspend. Logging comes
            // before the checks, so requests refused for their path or key are recorded too.
            const std::lock_guard lock(mutex);
            lines.push_back(logLine(request.query));
        }
        if (!request.path.ends_with("/api")) co_return xmlResponse(404, errorDocument("900", "Not found"));
        const auto key = item(request.query, "apikey");
        if (!key || !sameKey(*key, configuration.apiKey)) {
            // Errors of the Torznab protocol travel in the body with status 200; only an unknown
            // path gets an HTTP error.
            co_return xmlResponse(200, errorDocument("100", "Incorrect user credentials"));
        }
        // A missing "t" becomes an empty name and ends in the "No such function" answer.
        const std::string function(item(request.query, "t").value_or(""));
        if (function == "caps") co_return xmlResponse(200, capabilitiesDocument());
        if (function != "search" && function != "tvsearch" && function != "movie") {
            co_return xmlResponse(200, errorDocument("202", "No such function"));
        }
        // Zero, negative, NaN and infinite latencies mean no wait. Others are capped at 86,400
        // seconds, one day, before the conversion to clock ticks. The capabilities answer above is
        // not delayed.
        if (configuration.latency > 0 && std::isfinite(configuration.latency)) {
            const auto wait = std::chrono::duration_cast<base::Clock::Duration>(
                std::chrono::duration<double>(std::min(configuration.latency, 86400.0)));
            co_await configuration.clock->sleep(wait);
        }
        // Fetched after the wait, so the feed shows the releases as they are when the answer is
        // sent. Without a provider the feed is empty.
        auto releases = configuration.releases ? configuration.releases() : std::vector<DemoRelease>{};
        co_return xmlResponse(200, feed(filter(std::move(releases), function, request.query, configuration.seriesTVDBID,
                                               configuration.movieTMDBID),
                                        base::currentDate()));
    }
};

TorznabFixtureServer::TorznabFixtureServer(asio::any_io_executor executor, Configuration configuration)
    : m_state(std::make_shared<State>()) {
    // Filled in before the configuration is moved into the state, because handle() uses the clock
    // without checking for null.
    if (!configuration.clock) configuration.clock = std::make_shared<base::SteadyClock>();
    m_state->configuration = std::move(configuration);
    m_server = LoopbackHTTPServer::create(
        std::move(executor), [state = m_state](Request request) { return state->handle(std::move(request)); });
}

std::vector<std::string> TorznabFixtureServer::requests() const {
    // Copies the log under the lock, so the caller gets a snapshot that later requests do not
    // change.
    const std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

// Built on the first call and kept for the life of the process, so the reference stays valid.
// Subcategories 2040 and 5040 are the ones that feed() gives to movies and series, and the two
// places have to agree.
const std::string& TorznabFixtureServer::capabilitiesDocument() {
    static const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<caps>\n"
        "  <server title=\"Pellora demo indexer\"/>\n"
        "  <limits max=\"100\" default=\"50\"/>\n"
        "  <searching>\n"
        "    <search available=\"yes\" supportedParams=\"q\"/>\n"
        "    <tv-search available=\"yes\" supportedParams=\"q,season,ep,tvdbid\"/>\n"
        "    <movie-search available=\"yes\" supportedParams=\"q,tmdbid,year\"/>\n"
        "  </searching>\n"
        "  <categories>\n"
        "    <category id=\"2000\" name=\"Movies\"><subcat id=\"2040\" name=\"Movies/HD\"/></category>\n"
        "    <category id=\"5000\" name=\"TV\"><subcat id=\"5040\" name=\"TV/HD\"/></category>\n"
        "  </categories>\n"
        "</caps>";
    return document;
}

// Inserts both values unescaped, so they must already fit a double-quoted attribute, as the
// literals in handle() do.
std::string TorznabFixtureServer::errorDocument(std::string_view code, std::string_view description) {
    return fmt::format("<error code=\"{}\" description=\"{}\"/>", code, description);
}

// Renders the releases in the order given, all with the publication date `now`. An empty list
// still gives a complete channel, with a total of 0.
std::string TorznabFixtureServer::feed(const std::vector<DemoRelease>& releases, base::Date now) {
    const std::string published = base::formatRfc822Date(now);
    std::string out = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">\n"
        "  <channel>\n"
        "    <title>Pellora demo indexer</title>\n"
        "    <torznab:response offset=\"0\" total=\"{}\"/>\n",
        releases.size());
    auto into = std::back_inserter(out);
    for (const auto& release : releases) {
        // Magnet links join their parameters with "&", which must be escaped in XML. The result
        // serves both the link and the enclosure.
        const std::string magnet = escape(release.magnet);
        fmt::format_to(into,
                       "    <item>\n"
                       "      <title>{}</title>\n"
                       "      <guid>{}</guid>\n"
                       "      <pubDate>{}</pubDate>\n"
                       "      <size>{}</size>\n"
                       "      <link>{}</link>\n"
                       "      <enclosure url=\"{}\" length=\"{}\" type=\"application/x-bittorrent\"/>\n"
                       "      <torznab:attr name=\"category\" value=\"{}\"/>\n"
                       "      <torznab:attr name=\"seeders\" value=\"{}\"/>\n"
                       "      <torznab:attr name=\"peers\" value=\"{}\"/>\n"
                       "      <torznab:attr name=\"infohash\" value=\"{}\"/>\n"
                       "    </item>\n",
                       escape(release.title), escape(release.guid), published, release.size, magnet, magnet,
                       release.size, release.kind == DemoRelease::Kind::movie ? "2040" : "5040", release.seeders,
                       release.seeders + 2, release.infoHash.hex());
    }
    out += "  </channel>\n</rss>\n";
    return out;
}

// Narrows the list step by step: by kind, ids, names in the text, then season and episode. Each
// step only removes releases, so the given order survives.
std::vector<DemoRelease> TorznabFixtureServer::filter(std::vector<DemoRelease> releases, std::string_view function,
                                                      const Query& query, std::int64_t seriesTVDBID,
                                                      std::int64_t movieTMDBID) {
    auto keep = [&releases](auto&& predicate) {
        std::erase_if(releases, [&](const DemoRelease& r) { return !predicate(r); });
    };
    // A plain "search" matches neither line and keeps both kinds.
    if (function == "tvsearch") keep([](const DemoRelease& r) { return r.kind == DemoRelease::Kind::tv; });
    if (function == "movie") keep([](const DemoRelease& r) { return r.kind == DemoRelease::Kind::movie; });

    // An id that is absent, empty or not a number is ignored; only a number that differs counts.
    // With a series id of 100, "tvdbid=200" empties the result while "tvdbid=abc" changes nothing.
    const auto idMismatch = [&query](const std::string& name, std::int64_t expected) {
        const auto value = item(query, name);
        if (!value || value->empty()) return false;
        const auto number = parseInteger(*value);
        return number && *number != expected;
    };
    if (idMismatch("tvdbid", seriesTVDBID) || idMismatch("tmdbid", movieTMDBID)) return {};

    // A value that does not parse is treated like an absent one and leaves the list unfiltered.
    std::optional<std::int64_t> season = item(query, "season") ? parseInteger(*item(query, "season")) : std::nullopt;
    std::optional<std::int64_t> episode = item(query, "ep") ? parseInteger(*item(query, "ep")) : std::nullopt;

    if (const auto q = item(query, "q")) {
        // Lower-casing makes the name search and the "s" and "e" patterns below independent of the
        // case in the query.
        const std::string text = base::toLower(base::repairUtf8(*q));
        if (!text.empty()) {
            const bool namesSeries = text.find(kSeriesName) != std::string::npos;
            const bool namesMovie = text.find(kMovieName) != std::string::npos;
            // Text that names neither the series nor the movie finds nothing, whatever the other
            // items say. Empty text is skipped, so it restricts nothing.
            if (!namesSeries && !namesMovie) return {};
            keep([&](const DemoRelease& r) { return r.kind == DemoRelease::Kind::movie ? namesMovie : namesSeries; });
            if (const auto numbers = seasonEpisodeIn(text)) {
                // Numbers from the text only fill gaps: "season=1" with "s02e05" searches season
                // 1, episode 5. If either number is too large for 64 bits, both are ignored.
                if (numbers->first && numbers->second) {
                    if (!season) season = numbers->first;
                    if (!episode) episode = numbers->second;
                }
            } else if (const auto digits = seasonWordIn(text); digits && !season) {
                season = parseInteger(*digits);
            }
        }
    }
    // A season also drops movies, even in a plain "search".
    if (season) keep([&](const DemoRelease& r) { return r.kind == DemoRelease::Kind::tv && r.season == season; });
    if (episode) keep([&](const DemoRelease& r) { return r.episode == episode; });
    return releases;
}

std::string TorznabFixtureServer::logLine(const Query& query) {
    std::string line;
    // The map is sorted by name, so the line does not depend on the order in the request:
    // "t=caps&q=x" is logged as "q=x&t=caps". Values are written as the map holds them, without
    // encoding them again.
    for (const auto& [name, value] : query) {
        if (name == "apikey") continue;
        if (!line.empty()) line += '&';
        line += name;
        line += '=';
        line += value;
    }
    return line;
}

}  // namespace pellora::engine
