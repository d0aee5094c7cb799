// The public entry points and the reading of paths: the folders above a file fill what its name lacks
// (Show Name/Season 2/05.mkv).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"
#include "core/release/PathParses.hpp"
#include "core/release/ReleaseParser.hpp"
#include "core/release/StringTable.hpp"

namespace pellora::core {

namespace {

// Reads a path from the outermost folder inwards and gives the file name precedence for most
// details. parsePath splits the input, absorbFolder folds each folder name into one FolderContext,
// the file name is parsed by itself, and applyFolderContext then fills the gaps of that parse.
// Deeper folders override shallower ones, so they must be absorbed in path order. PathParses runs
// the same steps but keeps the context of each folder prefix in a map, so that files in one folder
// share it.
struct FolderContext {
    std::optional<ParsedRelease> base;  // the merged parse of the informative parent folders
    std::vector<std::int64_t> seasons;  // given by a parent folder ("Season 2", "Specials")
    bool extra = false;
    bool sample = false;
};

const StringSet& folderExtraWords() {
    static const StringSet set = [] {
        StringSet s;
        for (std::string_view key :
             {"extras", "extra", "featurettes", "featurette", "behind the scenes", "deleted scenes", "interviews",
              "trailers", "bonus", "bonus features", "bonus content", "scenes", "shorts", "special features",
              "specials features", "making of"}) {
            s.emplace(key);
        }
        return s;
    }();
    return set;
}

bool isOneOf(std::string_view t, std::initializer_list<std::string_view> options) {
    return std::find(options.begin(), options.end(), t) != options.end();
}

constexpr ReleaseFlag kInheritedFlags[] = {ReleaseFlag::proper, ReleaseFlag::repack, ReleaseFlag::hardcodedSubs};

bool isSeriesKind(MediaKind kind) {
    return kind == MediaKind::episode || kind == MediaKind::seasonPack || kind == MediaKind::multiSeason ||
           kind == MediaKind::completeSeries || kind == MediaKind::daily || kind == MediaKind::animeAbsolute;
}

bool hasNumbering(const ParsedRelease& r) {
    return !r.episodes.empty() || !r.absoluteEpisodes.empty() || r.airDate.has_value();
}

// Separators and ASCII case are levelled so that one spelling covers many: "Behind.The_Scenes"
// becomes "behind the scenes". Keys in folderExtraWords must therefore be lower case with single
// spaces, or they cannot match.
std::string folderKey(std::string_view name) {
    std::string key;
    forEachPiece(name, " ._-", [&](std::string_view piece) {
        if (!key.empty()) key += ' ';
        for (char c : piece) key += base::toAsciiLower(c);
    });
    return key;
}

// Lays the deeper folder's parse (source) over the shallower one (target); an empty field in
// source leaves the target's value. Episodes, absolute episodes and air date are not carried over,
// so of a folder's numbering only the seasons are passed on.
void overlayRelease(const ParsedRelease& source, ParsedRelease& target) {
    if (!source.title.empty()) target.title = source.title;
    if (source.year) target.year = source.year;
    if (source.resolution) target.resolution = source.resolution;
    if (source.source) target.source = source.source;
    if (source.videoCodec) target.videoCodec = source.videoCodec;
    if (source.bitDepth) target.bitDepth = source.bitDepth;
    if (source.audioChannels) target.audioChannels = source.audioChannels;
    if (source.releaseGroup) target.releaseGroup = source.releaseGroup;
    if (source.streamingService) target.streamingService = source.streamingService;
    if (!source.seasons.empty()) target.seasons = source.seasons;
    if (!source.hdr.empty()) target.hdr = source.hdr;
    if (!source.audioCodecs.empty()) target.audioCodecs = source.audioCodecs;
    if (!source.languages.empty()) target.languages = source.languages;
    if (!source.editions.empty()) target.editions = source.editions;
    // A movie or unknown reading does not displace a kind already known: an inner folder read as a
    // movie leaves an outer seasonPack in place.
    if ((source.kind != MediaKind::movie && source.kind != MediaKind::unknown) || target.kind == MediaKind::unknown) {
        target.kind = source.kind;
    }
    for (ReleaseFlag f : kInheritedFlags) {
        if (source.flags.contains(f)) target.flags.insert(f);
    }
    target.version = std::max(target.version, source.version);
}

void absorbFolder(std::string_view name, FolderContext& context) {
    const std::string key = folderKey(name);
    // Whole-name matches come before parsing, since a name such as "Extras" could otherwise be
    // read as a title and become the base.
    if (folderExtraWords().contains(key)) {
        context.extra = true;
        return;
    }
    if (isOneOf(key, {"sample", "samples", "proof", "proofs"})) {
        context.sample = true;
        return;
    }
    if (isOneOf(key, {"specials", "special"})) {
        context.seasons = {0};
        return;
    }
    if (isOneOf(key, {"subs", "sub", "subtitle", "subtitles"})) return;

    ParsedRelease p = ReleaseParser::parseName(name, false);
    const bool informative = p.year || !p.seasons.empty() || !p.episodes.empty() || !p.absoluteEpisodes.empty() ||
                             p.airDate || p.resolution || p.source || p.videoCodec || p.releaseGroup ||
                             p.kind == MediaKind::completeSeries;
    // A name like "Season 2" that parses to no title has only its seasons kept; anything else it
    // held is dropped.
    if (p.title.empty()) {
        if (!p.seasons.empty()) context.seasons = p.seasons;
        return;
    }
    // A plain folder name counts only while there is no base. In "Show Name/Disc/x.mkv", "Show
    // Name" becomes the base and "Disc" is ignored if its parse yields nothing but a title.
    if (!informative && context.base) return;
    // Copied out before p is moved from below.
    if (!p.seasons.empty()) context.seasons = p.seasons;
    if (!context.base) {
        context.base = std::move(p);
    } else {
        overlayRelease(p, *context.base);
    }
}

std::string compactKey(std::string_view title) {
    std::string key = ReleaseParser::normalizeTitle(title);
    std::erase(key, ' ');
    return key;
}

void applyFolderContext(ParsedRelease& r, const FolderContext& context) {
    if (context.extra) r.flags.insert(ReleaseFlag::extra);
    if (context.sample) r.flags.insert(ReleaseFlag::sample);

    if (context.base) {
        const ParsedRelease& b = *context.base;
        const bool bare = !r.year && !r.resolution && !r.source && !r.videoCodec && r.seasons.empty() &&
                          r.episodes.empty() && r.absoluteEpisodes.empty() && !r.airDate;
        const std::string fileKey = compactKey(r.title);
        const std::string baseKey = compactKey(b.title);
        if (r.title.empty()) {
            r.title = b.title;
        } else if (bare && !baseKey.empty()) {
            // In "Show Name/Pilot.mkv" a file name that is only a title becomes the episode title,
            // and the folder supplies the title.
            if (!r.episodeTitle) r.episodeTitle = r.title;
            r.title = b.title;
        } else if (!baseKey.empty() && fileKey != baseKey && fileKey.find(baseKey) != std::string::npos) {
            // The file's title holds the folder's plus extra text, so the shorter folder title is
            // taken. Equal keys keep the file's own spelling, and an empty baseKey is ruled out
            // because it would be found in any string.
            r.title = b.title;
        }
        if (!r.year) r.year = b.year;
        if (!r.resolution) r.resolution = b.resolution;
        if (!r.source) r.source = b.source;
        if (!r.videoCodec) r.videoCodec = b.videoCodec;
        if (!r.bitDepth) r.bitDepth = b.bitDepth;
        if (!r.audioChannels) r.audioChannels = b.audioChannels;
        if (!r.releaseGroup) r.releaseGroup = b.releaseGroup;
        if (!r.streamingService) r.streamingService = b.streamingService;
        if (r.hdr.empty()) r.hdr = b.hdr;
        if (r.audioCodecs.empty()) r.audioCodecs = b.audioCodecs;
        if (r.languages.empty()) r.languages = b.languages;
        if (r.editions.empty()) r.editions = b.editions;
        for (ReleaseFlag f : kInheritedFlags) {
            if (b.flags.contains(f)) r.flags.insert(f);
        }
        r.version = std::max(r.version, b.version);
    }

    // Only a single folder season can be assigned; a folder covering seasons 1 to 3 does not say
    // which one a file belongs to.
    if (r.seasons.empty() && context.seasons.size() == 1) {
        if (!r.episodes.empty()) {
            r.seasons = context.seasons;
        } else if (!r.absoluteEpisodes.empty() &&
                   *std::max_element(r.absoluteEpisodes.begin(), r.absoluteEpisodes.end()) < 100 && !r.airDate) {
            // Small absolute numbers are taken as episodes of the folder's season: 5 under "Season
            // 2" gives season 2, episode 5, and absoluteEpisodes still holds 5. One number of 100
            // or more leaves them all absolute.
            r.seasons = context.seasons;
            r.episodes = r.absoluteEpisodes;
        }
    }
    if (r.seasons.size() == 1 && r.seasons[0] == 0) r.isSpecial = true;

    if (!r.episodes.empty()) {
        if (r.kind != MediaKind::daily) r.kind = MediaKind::episode;
    } else if (r.kind == MediaKind::unknown) {
        if (context.base && context.base->kind == MediaKind::movie) {
            if (context.seasons.empty()) r.kind = MediaKind::movie;
        } else if (!context.seasons.empty() || (context.base && isSeriesKind(context.base->kind))) {
            // stays unknown: the folders say series, the file says nothing more
        } else if (r.year || r.resolution || r.source || r.videoCodec) {
            r.kind = MediaKind::movie;
        }
    }
}

// The folders' context for the path's components but the last, from the cache when one is given.
using ContextCache = std::unordered_map<std::string, FolderContext>;

// Components are rejoined with '/', so a path written with backslashes finds the same cache entry.
std::string joinedFolders(const std::vector<std::string_view>& components, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) key += '/';
        key += components[i];
    }
    return key;
}

// Needs a count of at least 1, or last stays null; parsePath calls it only for two or more
// components. The returned reference points into the map, whose elements stay put when it
// rehashes.
const FolderContext& cachedContext(const std::vector<std::string_view>& components, std::size_t count,
                                   ContextCache& cache) {
    std::string key = joinedFolders(components, count);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    // The deepest ancestor already known, then each folder below it once, each kept.
    std::size_t known = count;
    const FolderContext* start = nullptr;
    // With "a/b" cached and the folders "a/b/c/d" wanted, known stops at 2; the loop below then
    // absorbs c and d on top of a copy of that context and stores both new prefixes.
    while (known > 0 && start == nullptr) {
        --known;
        if (known == 0) break;
        if (const auto found = cache.find(joinedFolders(components, known)); found != cache.end())
            start = &found->second;
    }
    FolderContext context = start ? *start : FolderContext{};
    std::string prefix = joinedFolders(components, known);
    const FolderContext* last = nullptr;
    for (std::size_t i = known; i < count; ++i) {
        if (i > 0) prefix += '/';
        prefix += components[i];
        absorbFolder(components[i], context);
        last = &cache.insert_or_assign(prefix, context).first->second;
    }
    return *last;
}

ParsedRelease parsePath(std::string_view input, ContextCache* cache) {
    std::vector<std::string_view> components;
    forEachPiece(input, "/\\", [&](std::string_view piece) { components.push_back(piece); });
    if (components.empty()) return ReleaseParser::parseName(input, false);

    const std::string_view fileName = components.back();
    if (components.size() == 1) {
        ParsedRelease r = ReleaseParser::parseName(fileName, false);
        r.input = base::repairUtf8(input);
        return r;
    }
    FolderContext own;
    if (!cache) {
        for (std::size_t i = 0; i + 1 < components.size(); ++i) absorbFolder(components[i], own);
    }
    const FolderContext& context = cache ? cachedContext(components, components.size() - 1, *cache) : own;

    ParsedRelease r = ReleaseParser::parseName(fileName, false);
    const bool folderPromisesEpisodes = !context.seasons.empty() || (context.base && isSeriesKind(context.base->kind));
    // The second, lenient parse is used only if it finds an episode, an absolute number or an air
    // date; otherwise the first result stands. Samples and extras are left out, so a stray number
    // in them is not turned into an episode.
    if (!hasNumbering(r) && folderPromisesEpisodes && !r.flags.contains(ReleaseFlag::sample) &&
        !r.flags.contains(ReleaseFlag::extra) && !context.extra && !context.sample) {
        ParsedRelease lenient = ReleaseParser::parseName(fileName, true);
        if (hasNumbering(lenient)) r = std::move(lenient);
    }
    // Set after r may have been replaced, so that it holds the whole path whichever parse was
    // kept.
    r.input = base::repairUtf8(input);
    applyFolderContext(r, context);
    return r;
}

}  // namespace

// Only '/' makes a name a path here; one with backslashes alone is parsed as a single name,
// whereas parseFileName splits at both.
ParsedRelease ReleaseParser::parse(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return parsePath(name, nullptr);
    return parseName(name, false);
}

ParsedRelease ReleaseParser::parseFileName(std::string_view path) { return parsePath(path, nullptr); }

struct ReleaseParser::PathParses::State {
    ContextCache contexts;
};

ReleaseParser::PathParses::PathParses() : m_state(std::make_unique<State>()) {}
// Defined here because the deleter of unique_ptr needs State to be complete.
ReleaseParser::PathParses::~PathParses() = default;

ParsedRelease ReleaseParser::PathParses::parseFileName(std::string_view path) {
    return parsePath(path, &m_state->contexts);
}

}  // namespace pellora::core
