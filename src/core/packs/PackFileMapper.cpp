// The pack file mapper: one working value per torrent that runs the phases in a fixed order
// (classification, archives, corrections, small-file samples, conflicts, subtitles, gaps, warnings).

#include "core/packs/PackFileMapper.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"
#include "core/packs/ArchiveGrouper.hpp"
#include "core/release/ParsedRelease.hpp"
#include "core/release/PathParses.hpp"
#include "core/release/ReleaseParser.hpp"

namespace pellora::core::PackFileMapper {
namespace {

// Set once per file in the constructor. It decides which phase handles the file; the role in the
// result may still change afterwards.
enum class FileClass { video, subtitle, archive, nonMedia, executable };

using StringSet = std::unordered_set<std::string_view>;

// The sets hold views of string literals, which live as long as the program. Entries are lower
// case, so callers must lower-case what they look up.
const StringSet& videoExtensions() {
    static const StringSet set{"mkv",  "mp4", "m4v", "avi", "mov", "wmv",  "mpg", "mpeg", "flv",  "webm",
                               "m2ts", "ts",  "vob", "iso", "ogm", "divx", "3gp", "mts",  "rmvb", "asf"};
    return set;
}
const StringSet& subtitleExtensions() {
    static const StringSet set{"srt", "ass", "ssa", "sub", "idx", "vtt", "sup", "smi", "sbv"};
    return set;
}
const StringSet& executableExtensions() {
    static const StringSet set{"exe", "bat", "cmd", "com", "scr", "msi", "lnk", "pif", "vbs", "ps1",
                               "jar", "apk", "dll", "app", "dmg", "sh",  "js",  "wsf", "hta", "cpl"};
    return set;
}
// Besides languages this holds words such as "forced", "sdh" and "signs", which say as little
// about the episode as a language does.
const StringSet& subtitleLanguageTokens() {
    static const StringSet set{
        "english", "eng",     "en",     "french",   "fre",     "fra",       "fr",    "german",     "ger",     "deu",
        "de",      "spanish", "spa",    "es",       "italian", "ita",       "it",    "portuguese", "por",     "pt",
        "russian", "rus",     "ru",     "japanese", "jpn",     "ja",        "dutch", "nld",        "nl",      "swedish",
        "swe",     "sv",      "danish", "dan",      "da",      "norwegian", "nor",   "no",         "finnish", "fin",
        "fi",      "polish",  "pol",    "pl",       "czech",   "ces",       "cs",    "turkish",    "tur",     "tr",
        "arabic",  "ara",     "ar",     "chinese",  "chi",     "zho",       "zh",    "korean",     "kor",     "ko",
        "greek",   "ell",     "el",     "hebrew",   "heb",     "he",        "hindi", "hin",        "hi",      "forced",
        "sdh",     "cc",      "full",   "signs",    "songs",   "brazilian", "latin", "und"};
    return set;
}

// The extension after the last "." of a name, lower-cased; empty without a ".".
std::string extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return base::toLower(name.substr(dot + 1));
}

// The name without its extension, lower-cased (the whole name when its only "." is its first character).
std::string stemOf(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return base::toLower(name);
    return base::toLower(name.substr(0, dot));
}

// Joins every number with a hyphen: 1, 2 and 3 give "1-2-3".
std::string numberList(const std::vector<std::int64_t>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) out += '-';
        out += fmt::format("{}", numbers[i]);
    }
    return out;
}

// Names just the first and last reference, in the order given: three episodes read
// "S01E01-S01E03", and a hole between them doesn't show.
std::string rangeText(const std::vector<EpisodeRef>& refs) {
    if (refs.empty()) return {};
    if (refs.size() == 1) return refs.front().description();
    return refs.front().description() + "-" + refs.back().description();
}

// A season alone doesn't count. Such a name still falls back to its folders.
bool hasEpisodeInfo(const ParsedRelease& p) {
    return !p.episodes.empty() || !p.absoluteEpisodes.empty() || p.airDate.has_value();
}

bool isEpisodeRole(PackRole role) { return carriesEpisodes(role); }

// Works on its own copy, because the caller's corrections are const. Sorting makes front() the
// lowest episode, on which the role and the subtitle's video depend.
std::vector<EpisodeRef> sortedRefs(std::vector<EpisodeRef> refs) {
    std::sort(refs.begin(), refs.end());
    return refs;
}

// Higher is better when two files claim one episode. An unknown source ranks 1, above the sources
// not listed here, which rank 0.
int sourceRank(const std::optional<Source>& source) {
    if (!source) return 1;
    switch (*source) {
        case Source::remux:
            return 8;
        case Source::bluRay:
            return 7;
        case Source::webDL:
            return 6;
        case Source::webRip:
            return 5;
        case Source::hdtv:
            return 4;
        case Source::dvd:
            return 3;
        case Source::sdtv:
            return 2;
        default:
            return 0;
    }
}

// Empty refs mean that no episode was found; reason and confidence are still filled, and
// classifyVideo chooses a role by them.
struct Identification {
    std::vector<EpisodeRef> refs;
    std::string reason;
    double confidence = 0;
};

// Holds the state of one mapping. m_files, m_classes and m_out run in parallel, so one position
// means the same file in all three until run() sorts the output at its very end. The arguments are
// held by reference and must outlive the object, and run() moves the results out, so it can be
// called once.
class Mapper {
public:
    Mapper(const std::vector<PackFile>& files, const PackSeriesContext& series,
           const std::map<base::FileIndex, std::vector<EpisodeRef>>& corrections)
        : m_files(files), m_series(series), m_corrections(corrections) {
        m_out.reserve(files.size());
        m_classes.reserve(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const PackFile& f = files[i];
            // Corrections and archive volumes name files by index, which need not equal the
            // position in the list; this map translates.
            m_position.emplace(f.index, i);
            const std::string name = splitPath(f.path).name;
            const std::string ext = extensionOf(name);
            FileClass cls = FileClass::nonMedia;
            if (executableExtensions().contains(ext))
                cls = FileClass::executable;
            else if (subtitleExtensions().contains(ext))
                cls = FileClass::subtitle;
            else if (videoExtensions().contains(ext))
                cls = FileClass::video;
            else if (ArchiveGrouper::isArchiveName(name))
                cls = FileClass::archive;
            m_classes.push_back(cls);
            // Each file starts as preferred and non-media. Subtitles and archives keep this
            // placeholder until their own phases fill it in.
            PackFileAssignment a;
            a.fileIndex = f.index;
            a.path = f.path;
            a.size = f.size;
            a.offset = f.offset;
            a.role = PackRole::nonMedia;
            a.confidence = 1.0;
            a.isPreferred = true;
            m_out.push_back(std::move(a));
        }
        m_seriesTitleNorm = ReleaseParser::normalizeTitle(series.title);
        for (const auto& alias : series.aliases) m_aliasNorms.push_back(ReleaseParser::normalizeTitle(alias));
    }

    // The order of the phases matters. Archive sets must exist before a correction can spread over
    // a set; corrections come before the size check so that it can spare them; samples must be
    // gone before files compete for episodes; subtitles and gaps look at the winners of that
    // contest.
    PackMappingResult run() {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (m_classes[i] == FileClass::video) {
                // All videos are parsed before the first is classified, because the dominant
                // season is counted over the whole pack and identify() relies on it.
                m_parsed.emplace(m_files[i].index, m_paths.parseFileName(m_files[i].path));
            }
        }
        m_dominant = dominantSeason();
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            PackFileAssignment& a = m_out[i];
            switch (m_classes[i]) {
                case FileClass::video:
                    classifyVideo(i);
                    break;
                case FileClass::nonMedia: {
                    const std::string name = splitPath(m_files[i].path).name;
                    const auto dot = name.rfind('.');
                    a.role = PackRole::nonMedia;
                    a.reason =
                        dot == std::string::npos || dot == 0
                            ? "Not a video file (no extension)"
                            : "Not a video file (." + base::toLower(std::string_view(name).substr(dot + 1)) + ")";
                    break;
                }
                case FileClass::executable:
                    a.role = PackRole::nonMedia;
                    a.isSuspicious = true;
                    a.confidence = 1.0;
                    a.reason = "Executable file; never opened or downloaded by default (possible malware)";
                    // The warning is raised by file class, so a later correction of the file
                    // doesn't remove it.
                    m_warnings.push_back(PackWarning{PackWarning::SuspiciousExecutable{a.fileIndex}});
                    break;
                case FileClass::subtitle:
                // Both wait for later phases: archives need grouping, and subtitles need the final
                // owners of the episodes.
                case FileClass::archive:
                    break;
            }
        }
        mapArchives();
        applyCorrections();
        demoteSmallFiles();
        resolveConflicts();
        attachSubtitles();
        PackMappingResult result;
        findGaps(result);
        for (const auto& a : m_out) {
            // An episode role without references means that numbers or a date were found but
            // couldn't be placed. Corrected files and volumes of linked sets are left out.
            if (isEpisodeRole(a.role) && a.episodes.empty() && a.isPreferred && !a.userCorrected && !a.archiveSetID) {
                m_warnings.push_back(PackWarning{PackWarning::UnmatchedFile{a.fileIndex}});
            }
        }
        for (const auto& set : m_sets) {
            if (!set.missingVolumes.empty()) {
                m_warnings.push_back(PackWarning{PackWarning::IncompleteArchive{set.id, set.missingVolumes}});
            }
        }
        // The output moves only now, since the gap search and both warning loops read it. The sort
        // below breaks the link between position and file, so no position lookup may follow.
        result.assignments = std::move(m_out);
        std::stable_sort(
            result.assignments.begin(), result.assignments.end(),
            [](const PackFileAssignment& a, const PackFileAssignment& b) { return a.fileIndex < b.fileIndex; });
        result.conflicts = std::move(m_conflicts);
        result.archiveSets = std::move(m_sets);
        result.warnings = std::move(m_warnings);
        return result;
    }

private:
    // --- Identification ------------------------------------------------------------------------

    bool seasonInFileName(const ParsedRelease& parsed, std::string_view path) const {
        // Tells whether the season came from the name itself or from a folder. A path without
        // folders needs no second parse; otherwise the bare name is parsed alone to see whether it
        // still yields a season.
        if (parsed.seasons.empty()) return true;
        if (path.find_first_of("/\\") == std::string_view::npos) return true;
        return !ReleaseParser::parse(splitPath(path).name).seasons.empty();
    }

    // All or nothing: when 12 is known but 13 isn't, a file with both gets no result rather than
    // half of its episodes.
    std::optional<std::vector<EpisodeRef>> absoluteRefs(const std::vector<std::int64_t>& numbers) const {
        if (numbers.empty() || m_series.byAbsolute.empty()) return std::nullopt;
        std::vector<EpisodeRef> refs;
        refs.reserve(numbers.size());
        for (const std::int64_t n : numbers) {
            const auto it = m_series.byAbsolute.find(n);
            if (it == m_series.byAbsolute.end()) return std::nullopt;
            refs.push_back(it->second);
        }
        return refs;
    }

    // Tries the parsed episode title first and the general title second. Keys are normalised
    // before the lookup in byTitle, so its keys must have the same form.
    std::optional<EpisodeRef> refMatchingTitle(const ParsedRelease& parsed) const {
        if (m_series.byTitle.empty()) return std::nullopt;
        std::vector<std::string_view> candidates;
        if (parsed.episodeTitle) candidates.push_back(*parsed.episodeTitle);
        candidates.push_back(parsed.title);
        for (const std::string_view candidate : candidates) {
            std::string key = ReleaseParser::normalizeTitle(candidate);
            // Drops a leading series title: for the series "north star", the key "north star
            // pilot" is looked up as "pilot". The space test keeps "north stars" whole, and the
            // size test guarantees that something is left.
            if (!m_seriesTitleNorm.empty() && key.size() > m_seriesTitleNorm.size() &&
                key.starts_with(m_seriesTitleNorm) && key[m_seriesTitleNorm.size()] == ' ') {
                key.erase(0, m_seriesTitleNorm.size() + 1);
            }
            if (const auto it = m_series.byTitle.find(key); it != m_series.byTitle.end()) return it->second;
        }
        return std::nullopt;
    }

    // Picks a season for bare numbers, strongest hint first: a single target season other than
    // specials, the season most files carry, the only regular season, and season 1 when there is
    // no episode list to contradict it. With a list and none of these hints it gives nothing.
    std::optional<std::int64_t> assumedSeason() const {
        if (m_series.targetSeasons.size() == 1 && *m_series.targetSeasons.begin() != 0) {
            return *m_series.targetSeasons.begin();
        }
        if (m_dominant) return m_dominant;
        if (m_series.regularSeasons.size() == 1) return *m_series.regularSeasons.begin();
        if (m_series.episodes.empty()) return 1;
        return std::nullopt;
    }

    bool allListed(const std::vector<EpisodeRef>& refs) const {
        return std::all_of(refs.begin(), refs.end(), [&](const EpisodeRef& r) { return m_series.contains(r); });
    }

    // Keeps the order and any repeats of the numbers: season 2 with 4 and 5 gives S02E04 and
    // S02E05.
    static std::vector<EpisodeRef> refsIn(std::int64_t season, const std::vector<std::int64_t>& numbers) {
        std::vector<EpisodeRef> refs;
        refs.reserve(numbers.size());
        for (const std::int64_t n : numbers) refs.push_back(EpisodeRef{season, n});
        return refs;
    }

    // Tries the rules in order and returns at the first that settles the file. The confidence
    // falls as more is assumed, from 0.98 for a season and episode in the name to 0.3 for a number
    // or date that can't be placed. Without an episode list, numbers can't be checked and are
    // taken as they stand.
    Identification identify(const ParsedRelease& parsed, std::string_view path) const {
        const bool noList = m_series.episodes.empty();
        // Rule 1: air date.
        if (parsed.airDate) {
            const std::string date = parsed.airDate->description();
            if (const auto it = m_series.byDate.find(*parsed.airDate); it != m_series.byDate.end()) {
                return {{it->second}, "Air date " + date + " matches " + it->second.description(), 0.95};
            }
            // A date that isn't listed ends the search only when the name has no episode numbers;
            // with numbers, the next rules get their turn.
            if (parsed.episodes.empty()) return {{}, "Air date " + date + " isn't in the episode list", 0.3};
        }
        // Rule 2: season and episode.
        if (!parsed.seasons.empty() && !parsed.episodes.empty()) {
            // Only the first season is used, so all numbers of the name land in that one.
            std::vector<EpisodeRef> refs = refsIn(parsed.seasons.front(), parsed.episodes);
            const std::string range = rangeText(refs);
            // Numbers the list doesn't know may be absolute ones written as season and episode. If
            // S01E30 isn't listed but absolute 30 is S02E06, the file becomes S02E06. A title
            // match comes next; failing both, the written numbers are kept at 0.5 confidence.
            if (!noList && !allListed(refs)) {
                if (auto a = absoluteRefs(parsed.episodes)) {
                    std::string reason = range + " isn't in the episode list; read as absolute number " +
                                         numberList(parsed.episodes) + " = " + rangeText(*a);
                    return {std::move(*a), std::move(reason), 0.7};
                }
                if (const auto t = refMatchingTitle(parsed)) {
                    return {{*t},
                            range + " isn't in the episode list; file name matches the title of " + t->description(),
                            0.7};
                }
                return {std::move(refs), range + " isn't in the episode list", 0.5};
            }
            if (seasonInFileName(parsed, path)) return {std::move(refs), range + " in the file name", 0.98};
            return {std::move(refs),
                    "Episode " + numberList(parsed.episodes) + " in the file name; season " +
                        fmt::format("{}", parsed.seasons.front()) + " from the folder",
                    0.92};
        }
        // Rule 3: numbers without a season.
        const std::vector<std::int64_t>* numbers = nullptr;
        bool fromAbsolute = false;
        // Numbers from episodes are preferred. Absolute numbers are used when there are none, and
        // also when a season was given without an episode.
        if (parsed.seasons.empty() && !parsed.episodes.empty()) {
            numbers = &parsed.episodes;
        } else if (!parsed.absoluteEpisodes.empty()) {
            numbers = &parsed.absoluteEpisodes;
            fromAbsolute = true;
        }
        if (numbers) {
            const auto& n = *numbers;
            // Rule 4: special.
            if (parsed.seasons.empty() && parsed.isSpecial) {
                // A special is read in season 0, so number 3 becomes S00E03. If the list has no
                // such episode, the number goes on to the next rules.
                std::vector<EpisodeRef> refs = refsIn(0, n);
                if (noList || allListed(refs)) {
                    std::string reason = "Special " + numberList(n) + " = " + rangeText(refs);
                    return {std::move(refs), std::move(reason), 0.9};
                }
            }
            // Rule 5: absolute numbers.
            if (fromAbsolute) {
                // Without a mapping for every number, this falls through and the numbers are tried
                // in an assumed season.
                if (auto a = absoluteRefs(n)) {
                    std::string reason = "Absolute episode " + numberList(n) + " = " + rangeText(*a);
                    return {std::move(*a), std::move(reason), 0.88};
                }
            }
            // Rule 6: assumed season.
            if (const auto s = assumedSeason()) {
                std::vector<EpisodeRef> refs = refsIn(*s, n);
                // The guess stands when the list confirms it or there is no list. Otherwise
                // absolute numbers and the title are tried before the unconfirmed guess is
                // returned at 0.4.
                if (noList || allListed(refs)) {
                    return {
                        std::move(refs),
                        "No season in the name; assumed season " + fmt::format("{}", *s) + " from the rest of the pack",
                        0.75};
                }
                if (auto a = absoluteRefs(n))
                    return {std::move(*a), "No season in the name; matched absolute number", 0.6};
                if (const auto t = refMatchingTitle(parsed)) {
                    return {{*t},
                            rangeText(refs) + " isn't in the episode list; file name matches the title of " +
                                t->description(),
                            0.7};
                }
                std::string reason = rangeText(refs) + " isn't in the episode list";
                return {std::move(refs), std::move(reason), 0.4};
            }
            // Reached when no season could be assumed. With no match here the references stay
            // empty, since any season would be invented.
            if (auto a = absoluteRefs(n)) return {std::move(*a), "No season in the name; matched absolute number", 0.6};
            if (const auto t = refMatchingTitle(parsed))
                return {{*t}, "File name matches the title of " + t->description(), 0.7};
            return {{}, "Episode number " + numberList(n) + " found but the season is unknown", 0.3};
        }
        // Rule 7: no numbers.
        if (const auto t = refMatchingTitle(parsed))
            return {{*t}, "File name matches the title of " + t->description(), 0.7};
        // The 0.5 is a signal as well: classifyVideo turns a file without numbers into an extra
        // from this confidence up, while the 0.3 results above keep their episode role and can
        // raise a warning.
        return {{}, "No episode number in the name", 0.5};
    }

    // True when the title resembles neither the series title nor an alias. Containing one another,
    // or sharing at least half the words of the shorter title, counts as alike: "red river" and
    // "blue river valley" share one of two words, which is 0.5 and enough. An empty title on
    // either side gives no verdict.
    bool titleDiffersFromSeries(const ParsedRelease& parsed) const {
        const std::string t = ReleaseParser::normalizeTitle(parsed.title);
        if (t.empty() || m_seriesTitleNorm.empty()) return false;
        const auto words = [](std::string_view text) {
            std::unordered_set<std::string_view> set;
            std::size_t start = 0;
            for (std::size_t i = 0; i <= text.size(); ++i) {
                if (i == text.size() || text[i] == ' ') {
                    if (i > start) set.insert(text.substr(start, i - start));
                    start = i + 1;
                }
            }
            return set;
        };
        const auto tWords = words(t);
        std::vector<std::string_view> candidates{m_seriesTitleNorm};
        for (const auto& alias : m_aliasNorms) candidates.push_back(alias);
        for (const std::string_view c : candidates) {
            // An empty alias must be skipped, because an empty string is found inside every title
            // and would make all of them match.
            if (c.empty()) continue;
            if (t == c || t.find(c) != std::string::npos || c.find(t) != std::string_view::npos) return false;
            const auto cWords = words(c);
            std::size_t common = 0;
            for (const auto& w : tWords) common += cWords.contains(w) ? 1 : 0;
            // Raised to at least 1 so that the division below can't be by zero.
            const std::size_t smaller = std::max<std::size_t>(std::min(tWords.size(), cWords.size()), 1);
            if (static_cast<double>(common) / static_cast<double>(smaller) >= 0.5) return false;
        }
        return true;
    }

    // --- Classification ------------------------------------------------------------------------

    std::optional<std::int64_t> dominantSeason() const {
        // Counts the files that name exactly one season, not season 0, together with an episode;
        // samples and extras don't vote. No such file means no dominant season.
        std::map<std::int64_t, std::int64_t> counts;
        for (const auto& [index, p] : m_parsed) {
            if (p.flags.contains(ReleaseFlag::sample) || p.flags.contains(ReleaseFlag::extra)) continue;
            if (p.seasons.size() != 1 || p.seasons.front() == 0 || p.episodes.empty()) continue;
            ++counts[p.seasons.front()];
        }
        std::optional<std::int64_t> best;
        std::int64_t bestCount = 0;
        for (const auto& [season, count] : counts) {  // ascending, so ties keep the lower season
            if (count > bestCount) {
                best = season;
                bestCount = count;
            }
        }
        return best;
    }

    // What the folders above the file say, from the deepest folder up; the same for every file of
    // one folder, so each folder is read once per mapping.
    std::optional<ParsedRelease> parseFromFolders(std::string_view path) const {
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (i == path.size() || path[i] == '/' || path[i] == '\\') {
                if (i > start) pieces.push_back(path.substr(start, i - start));
                start = i + 1;
            }
        }
        if (pieces.size() < 2) return std::nullopt;
        // The folders are joined again with "/", so paths that differ just in their separators
        // share one cache entry.
        std::string folders;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            if (i > 0) folders += '/';
            folders += pieces[i];
        }
        if (const auto known = m_folderParses.find(folders); known != m_folderParses.end()) return known->second;
        // Where the first k folders end in `folders`.
        std::vector<std::size_t> ends(pieces.size(), 0);
        // For "Show/Season 1" the first folder ends at 4 and the second at 13, which is 4 plus the
        // slash plus 8 characters. Each prefix can then be cut out without building a new string.
        for (std::size_t k = 1; k < pieces.size(); ++k) ends[k] = ends[k - 1] + (k > 1 ? 1 : 0) + pieces[k - 1].size();
        std::optional<ParsedRelease> found;
        // Starts with the full folder path and drops the deepest folder each round until a prefix
        // gives episode information. A prefix that parses as a pack is passed over, since it
        // speaks for many files and not for this one.
        for (std::size_t k = pieces.size() - 1; k >= 1 && !found; --k) {
            ParsedRelease p = m_paths.parseFileName(std::string_view(folders).substr(0, ends[k]));
            if (hasEpisodeInfo(p) && !p.isPack()) found = std::move(p);
        }
        // A miss is stored too, so a folder that says nothing isn't parsed again for its next
        // file.
        m_folderParses.emplace(std::move(folders), found);
        return found;
    }

    // Takes the episode information of the folders when the parse has none; true when it did.
    bool applyFolderFallback(ParsedRelease& working, std::string_view path) const {
        // Information in the name itself wins; the folders are asked only when there is none. Just
        // the season, the numbers and the air date are taken over, while title and flags stay
        // those of the file.
        if (hasEpisodeInfo(working)) return false;
        const auto folder = parseFromFolders(path);
        if (!folder) return false;
        working.seasons = folder->seasons;
        working.episodes = folder->episodes;
        working.absoluteEpisodes = folder->absoluteEpisodes;
        working.airDate = folder->airDate;
        return true;
    }

    // Decides in the order sample, extra, identified episode, unidentified file. It needs the
    // parse that run() stored for each video, as at() throws without it.
    void classifyVideo(std::size_t position) {
        PackFileAssignment& a = m_out[position];
        const ParsedRelease& p = m_parsed.at(a.fileIndex);
        if (p.flags.contains(ReleaseFlag::sample)) {
            a.role = PackRole::sample;
            a.confidence = 0.95;
            a.reason = "Sample (named or filed as a sample)";
            return;
        }
        // A name with season 0 and an episode number is a special even inside a bonus folder, so
        // the extra flag doesn't apply to it.
        const bool extraLookingSpecial = p.seasons == std::vector<std::int64_t>{0} && !p.episodes.empty();
        if (p.flags.contains(ReleaseFlag::extra) && !extraLookingSpecial) {
            a.role = PackRole::extra;
            a.confidence = 0.9;
            a.reason = "Extra (bonus content folder or name)";
            return;
        }
        // The fallback writes to a copy. The stored parse must keep what the name itself says,
        // because resolveConflicts reads the quality from it later.
        std::optional<ParsedRelease> folderCopy;
        const ParsedRelease* working = &p;
        if (!hasEpisodeInfo(p)) {
            folderCopy = p;
            if (applyFolderFallback(*folderCopy, a.path)) working = &*folderCopy;
        }
        const bool fromFolder = working != &p;
        Identification id = identify(*working, a.path);
        // Folder evidence is capped: 0.98 drops to 0.9, while 0.75 stays as it is.
        if (fromFolder && !id.refs.empty()) {
            id.reason += " (from the folder name)";
            id.confidence = std::min(id.confidence, 0.9);
        }
        if (id.refs.empty()) {
            a.episodes.clear();
            // Three outcomes without an episode: a special if the parse points to season 0, an
            // extra if there was nothing to read at all, and otherwise an episode that couldn't be
            // placed, which keeps the reason from identify().
            if (working->isSpecial || working->seasons == std::vector<std::int64_t>{0}) {
                a.role = PackRole::special;
                a.confidence = std::min(id.confidence, 0.4);
                a.reason = "In a specials folder but no episode number found";
            } else if (id.confidence >= 0.5 && !hasEpisodeInfo(*working)) {
                a.role = PackRole::extra;
                a.confidence = 0.55;
                a.reason = "No episode number in the name; treated as an extra";
            } else {
                a.role = PackRole::episode;
                a.confidence = id.confidence;
                a.reason = std::move(id.reason);
            }
            return;
        }
        // A foreign title lowers the trust but doesn't discard the match: 0.98 becomes 0.88, and
        // the value never falls below 0.1 here.
        if (titleDiffersFromSeries(*working)) {
            id.reason += "; title \"" + working->title + "\" differs from the series";
            id.confidence = std::max(id.confidence - 0.1, 0.1);
            m_warnings.push_back(PackWarning{PackWarning::TitleMismatch{a.fileIndex}});
        }
        // The count is tested before the season, so a file with two specials is a multi-episode
        // file and not a special.
        a.role = id.refs.size() > 1            ? PackRole::multiEpisode
                 : id.refs.front().season == 0 ? PackRole::special
                                               : PackRole::episode;
        a.episodes = std::move(id.refs);
        a.confidence = id.confidence;
        a.reason = std::move(id.reason);
    }

    // Gives nothing for an index outside the torrent, which a correction may contain; callers skip
    // such entries.
    std::optional<std::size_t> positionOf(base::FileIndex fileIndex) const {
        const auto it = m_position.find(fileIndex);
        if (it == m_position.end()) return std::nullopt;
        return it->second;
    }

    const ArchiveSet* setWithID(const std::string& id) const {
        for (const auto& set : m_sets) {
            if (set.id == id) return &set;
        }
        return nullptr;
    }
    // The cast is sound because m_sets isn't const in a non-const method. The pointer stays valid
    // as long as no set is added or removed, and after mapArchives none is until run() moves them
    // out.
    ArchiveSet* setWithID(const std::string& id) { return const_cast<ArchiveSet*>(std::as_const(*this).setWithID(id)); }

    // Identifies each set once by its base name and gives all its volumes the same role, episodes
    // and confidence.
    void mapArchives() {
        std::vector<PackFile> archives;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (m_classes[i] == FileClass::archive) archives.push_back(m_files[i]);
        }
        if (archives.empty()) return;
        m_sets = ArchiveGrouper::group(archives);
        for (ArchiveSet& set : m_sets) {
            // The base name has lost its extension, so a fixed ".rar" is added for every format to
            // give the parser a complete file name. The archive flag this can cause is erased
            // again.
            const std::string name = (set.directory.empty() ? "" : set.directory + "/") + set.baseName + ".rar";
            ParsedRelease parsed = m_paths.parseFileName(name);
            parsed.flags.erase(ReleaseFlag::archive);
            PackRole role = PackRole::archiveVolume;
            std::vector<EpisodeRef> episodes;
            double confidence = 0;
            std::string reason;
            if (parsed.flags.contains(ReleaseFlag::sample)) {
                role = PackRole::sample;
                confidence = 0.9;
                reason = "Sample archive";
            } else if (parsed.flags.contains(ReleaseFlag::extra)) {
                role = PackRole::extra;
                confidence = 0.85;
                reason = "Extra archive";
            } else {
                // Unlike for a video, the parse is changed in place, since it belongs to this set
                // and isn't needed afterwards.
                const bool fromFolder = applyFolderFallback(parsed, name);
                Identification id = identify(parsed, name);
                episodes = std::move(id.refs);
                confidence = id.confidence;
                if (episodes.empty()) {
                    reason = "Archive volume set with no episode number in its name; contents unknown";
                } else {
                    reason = "Archive volume set: " + id.reason + (fromFolder ? " (from the folder name)" : "");
                }
            }
            set.episodes = episodes;
            const std::size_t count = set.volumes.size();
            for (std::size_t v = 0; v < count; ++v) {
                const auto position = positionOf(set.volumes[v].fileIndex);
                if (!position) continue;
                PackFileAssignment& a = m_out[*position];
                a.role = role;
                a.episodes = episodes;
                a.confidence = confidence;
                // The text counts the volumes present, starting at 1, and not the numbers in their
                // names: if volumes 1 and 3 exist, the latter reads "volume 2 of 2".
                a.reason = count >= 2 ? fmt::format("{} (volume {} of {})", reason, v + 1, count) : reason;
                // Sample and extra sets get no link, so later phases treat their files one by one
                // and findGaps doesn't count them as unknown content. The stored volume position
                // starts at 0.
                if (role == PackRole::archiveVolume) {
                    a.archiveSetID = set.id;
                    a.archiveVolume = static_cast<std::int64_t>(v);
                }
            }
        }
    }

    // Catches samples that aren't named as such by comparing sizes with the median. It acts only
    // on packs with at least three sized episodes and a median of 200 MiB or more; below that, a
    // small file proves little.
    void demoteSmallFiles() {
        constexpr std::int64_t kMedianFloor = 209'715'200;   // 200 MiB
        constexpr std::int64_t kSampleCeiling = 83'886'080;  // 80 MiB
        std::vector<std::int64_t> sizes;
        for (const auto& a : m_out) {
            if ((a.role == PackRole::episode || a.role == PackRole::multiEpisode) && a.size > 0)
                sizes.push_back(a.size);
        }
        if (sizes.size() < 3) return;
        std::sort(sizes.begin(), sizes.end());
        // For an even count this is the upper of the two middle sizes.
        const std::int64_t median = sizes[sizes.size() / 2];
        if (median < kMedianFloor) return;
        for (auto& a : m_out) {
            // A file the user assigned is never demoted, whatever its size. Specials and archive
            // volumes aren't touched either, as both are often small.
            if ((a.role != PackRole::episode && a.role != PackRole::multiEpisode) || a.userCorrected) continue;
            // Both limits must hold. With a median of 400 MiB the cut is at 32 MiB; from 1000 MiB
            // upwards the fixed 80 MiB limit is the lower one.
            if (a.size < kSampleCeiling && static_cast<double>(a.size) < static_cast<double>(median) * 0.08) {
                a.role = PackRole::sample;
                a.episodes.clear();
                a.confidence = 0.7;
                a.reason = "Much smaller than the other episodes; treated as a sample";
            }
        }
    }

    // --- Corrections, conflicts and gaps -------------------------------------------------------

    void applyCorrections() {
        // A correction replaces whatever was detected. A filled list names the episodes, an empty
        // one says that the file is no episode.
        for (const auto& [fileIndex, refs] : m_corrections) {
            const auto position = positionOf(fileIndex);
            // Subtitles are left to attachSubtitles, which reads the same corrections once the
            // owners of the episodes are known.
            if (!position || m_classes[*position] == FileClass::subtitle) continue;
            const std::vector<EpisodeRef> sorted = sortedRefs(refs);
            std::vector<std::size_t> targets{*position};
            // Correcting one volume corrects the whole set, because the volumes can't hold
            // different episodes on their own.
            if (const auto& id = m_out[*position].archiveSetID) {
                if (ArchiveSet* set = setWithID(*id)) {
                    targets.clear();
                    for (const auto& volume : set->volumes) {
                        if (const auto p = positionOf(volume.fileIndex)) targets.push_back(*p);
                    }
                    set->episodes = sorted;
                }
            }
            for (const std::size_t t : targets) {
                PackFileAssignment& a = m_out[t];
                if (!sorted.empty()) {
                    a.reason = "Set by you";
                    // Linked volumes keep the archive role, so the set still competes as one unit
                    // and its missing volumes still count.
                    if (!a.archiveSetID) {
                        a.role = sorted.size() > 1            ? PackRole::multiEpisode
                                 : sorted.front().season == 0 ? PackRole::special
                                                              : PackRole::episode;
                    }
                } else {
                    // Cutting the link takes the volumes out of the conflict search and keeps the
                    // set, now without episodes, from counting as unknown content in findGaps.
                    a.role = PackRole::extra;
                    a.reason = "Marked as not an episode by you";
                    a.archiveSetID.reset();
                    a.archiveVolume.reset();
                }
                a.episodes = sorted;
                a.confidence = 1.0;
                a.userCorrected = true;
                a.isPreferred = true;
            }
        }
    }

    using Quality = std::array<std::int64_t, 6>;

    // One contender for episodes: a single file or a whole archive set. Quality is compared
    // element by element in the order user correction, not an archive, resolution, source,
    // version, size, so a later element matters only when all earlier ones are equal. The lead is
    // the file named in claims and conflicts.
    struct Unit {
        std::vector<std::size_t> files;
        std::vector<EpisodeRef> refs;
        Quality quality{};
        base::FileIndex lead;
    };

    // Lets the contenders claim episodes from best to worst. A unit that adds at least one
    // unclaimed episode stays preferred; one that adds none is marked as not used.
    void resolveConflicts() {
        std::vector<Unit> units;
        std::unordered_set<std::string> seenSets;
        for (std::size_t i = 0; i < m_out.size(); ++i) {
            const PackFileAssignment& a = m_out[i];
            if (!isEpisodeRole(a.role) || a.episodes.empty()) continue;
            if (a.archiveSetID) {
                // The first volume met enters the whole set; the others are skipped, or a set
                // would compete with itself.
                if (!seenSets.insert(*a.archiveSetID).second) continue;
                const ArchiveSet* set = setWithID(*a.archiveSetID);
                if (!set) continue;
                Unit unit;
                for (const auto& volume : set->volumes) {
                    if (const auto p = positionOf(volume.fileIndex)) unit.files.push_back(*p);
                }
                unit.refs = a.episodes;
                // The zero in second place puts an archive below any loose file of equal
                // correction status, so a small loose video beats a large archive. Only a user
                // correction ranks higher than that.
                unit.quality = {a.userCorrected ? 1 : 0, 0, 0, 0, 1, set->totalSize()};
                unit.lead = set->volumes.front().fileIndex;
                units.push_back(std::move(unit));
                continue;
            }
            Unit unit;
            unit.files = {i};
            unit.refs = a.episodes;
            const auto parsed = m_parsed.find(a.fileIndex);
            // A corrected file that isn't a video has no parse. It gets neutral values: no
            // resolution, the rank of an unknown source and version 1.
            if (parsed == m_parsed.end()) {
                unit.quality = {a.userCorrected ? 1 : 0, 1, 0, 1, 1, a.size};
            } else {
                const ParsedRelease& p = parsed->second;
                unit.quality = {a.userCorrected ? 1 : 0, 1,         p.resolution ? rawValue(*p.resolution) : 0,
                                sourceRank(p.source),    p.version, a.size};
            }
            unit.lead = a.fileIndex;
            units.push_back(std::move(unit));
        }
        if (units.size() < 2) return;
        // Best quality first; equal quality goes to the lower file index, which makes the result
        // independent of chance.
        std::stable_sort(units.begin(), units.end(), [](const Unit& x, const Unit& y) {
            if (x.quality != y.quality) return x.quality > y.quality;
            return x.lead < y.lead;
        });

        std::unordered_map<EpisodeRef, base::FileIndex> claimed;
        std::map<EpisodeRef, std::vector<base::FileIndex>> losers;
        std::vector<const Unit*> losing;
        for (const Unit& unit : units) {
            std::vector<EpisodeRef> fresh;
            for (const auto& ref : unit.refs) {
                // The second test drops repeats within one unit's own list.
                if (!claimed.contains(ref) && std::find(fresh.begin(), fresh.end(), ref) == fresh.end()) {
                    fresh.push_back(ref);
                }
            }
            if (!fresh.empty()) {
                // Example: the best file holds E01 and E02, the next one E02 and E03. The second
                // stays for E03 but is listed as a loser for E02, so the overlap is still
                // reported. A third file with E02 alone adds nothing and loses.
                for (const auto& ref : unit.refs) {
                    const auto it = claimed.find(ref);
                    if (it != claimed.end() && it->second != unit.lead) losers[ref].push_back(unit.lead);
                }
                for (const auto& ref : fresh) claimed.emplace(ref, unit.lead);
            } else {
                // The pointers into units stay valid because the vector isn't changed after the
                // sort.
                losing.push_back(&unit);
                for (const auto& ref : unit.refs) losers[ref].push_back(unit.lead);
            }
        }
        for (const Unit* unit : losing) {
            // A losing unit has at least one reference and all of them are claimed, so at() finds
            // an entry. The note names the holder of the first one, even if others hold the rest.
            const base::FileIndex winner = claimed.at(unit->refs.front());
            std::string winnerName;
            if (const auto p = positionOf(winner)) winnerName = splitPath(m_out[*p].path).name;
            std::string note = "; not used: another file already covers " + rangeText(unit->refs);
            if (!winnerName.empty()) note += " (" + winnerName + ")";
            for (const std::size_t position : unit->files) {
                m_out[position].isPreferred = false;
                m_out[position].reason += note;
            }
        }
        // The map is ordered, so conflicts come out by season and episode. Sorting the leads first
        // is what lets unique() remove repeats.
        for (auto& [episode, leads] : losers) {
            const auto holder = claimed.find(episode);
            if (holder == claimed.end()) continue;
            std::sort(leads.begin(), leads.end());
            leads.erase(std::unique(leads.begin(), leads.end()), leads.end());
            const auto winnerPosition = positionOf(holder->second);
            const bool corrected = winnerPosition && m_out[*winnerPosition].userCorrected;
            m_conflicts.push_back(
                PackConflict{episode, holder->second, leads,
                             std::string("Kept the file chosen by ") +
                                 (corrected ? "your correction" : "higher quality, non-archive, then larger")});
        }
        for (const PackConflict& conflict : m_conflicts) {
            // For an archive the winner is its first volume, so the note appears on that file
            // alone. A file that wins several episodes gets one note for each.
            const auto it = std::find_if(m_out.begin(), m_out.end(),
                                         [&](const PackFileAssignment& a) { return a.fileIndex == conflict.winner; });
            if (it == m_out.end() || it->reason.find("Duplicate") != std::string::npos) continue;
            it->reason += fmt::format("; also claimed by {} other file{}", conflict.losers.size(),
                                      conflict.losers.size() == 1 ? "" : "s");
        }
    }

    // Lists aired episodes that no usable file covers, and reports whether some archive has
    // unknown content. It must run after the conflicts, since it looks at preferred files only.
    void findGaps(PackMappingResult& result) const {
        for (const auto& set : m_sets) {
            if (!set.episodes.empty()) continue;
            // A set without episodes counts just while a file still links to it. Sample and extra
            // sets have no link, nor do those the user marked as no episode.
            if (std::any_of(m_out.begin(), m_out.end(),
                            [&](const PackFileAssignment& a) { return a.archiveSetID == set.id; })) {
                result.hasOpaqueArchives = true;
                break;
            }
        }
        if (m_series.episodes.empty()) return;
        std::unordered_set<EpisodeRef> covered;
        std::set<std::int64_t> seasons;
        for (const auto& a : m_out) {
            if (!a.isPreferred || !isEpisodeRole(a.role)) continue;
            bool incomplete = false;
            // An archive with missing volumes can't deliver its episodes. They stay uncovered and
            // appear as gaps, yet their season is still one the pack claims to contain.
            if (a.archiveSetID) {
                const ArchiveSet* set = setWithID(*a.archiveSetID);
                incomplete = set && !set->missingVolumes.empty();
            }
            for (const auto& ref : a.episodes) {
                if (!incomplete) covered.insert(ref);
                // Specials don't open season 0 to the search, or a pack with one special would
                // report all the others as missing. Target seasons follow the same rule below.
                if (ref.season != 0) seasons.insert(ref.season);
            }
        }
        for (const std::int64_t s : m_series.targetSeasons) {
            if (s != 0) seasons.insert(s);
        }
        // An archive of unknown content might hold any of the missing episodes, so no gaps are
        // claimed at all.
        if (seasons.empty() || result.hasOpaqueArchives) return;
        std::vector<EpisodeRef> gaps;
        for (const auto& e : m_series.episodes) {
            // Only seasons found in the pack or asked for are searched; episodes that haven't
            // aired can't be missing.
            if (e.isAired && seasons.contains(e.ref.season) && !covered.contains(e.ref)) gaps.push_back(e.ref);
        }
        std::sort(gaps.begin(), gaps.end());
        gaps.erase(std::unique(gaps.begin(), gaps.end()), gaps.end());
        result.gaps = std::move(gaps);
    }

    // --- Subtitles -----------------------------------------------------------------------------

    static bool isLanguageOnlyName(std::string_view stem) {
        // Tells whether a subtitle's name holds nothing but a track number and language words.
        // "2_english" loses "2_", and the rest is a known word, so it is true; "show.eng" is false
        // because of "show". The stem must already be lower case.
        std::size_t offset = 0;
        while (offset < stem.size()) {
            std::size_t next = offset;
            // Decoded as UTF-8, because digits outside ASCII count as numbers too and take several
            // bytes.
            const char32_t c = base::decodeUtf8(stem, next);
            if (!(base::isNumber(c) || c == '_' || c == '-' || c == ' ' || c == '.')) break;
            offset = next;
        }
        const std::string_view rest = stem.substr(offset);
        if (rest.empty()) return true;
        bool anyPiece = false;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= rest.size(); ++i) {
            if (i == rest.size() || std::string_view("._- ()[]").find(rest[i]) != std::string_view::npos) {
                if (i > start) {
                    anyPiece = true;
                    if (!subtitleLanguageTokens().contains(rest.substr(start, i - start))) return false;
                }
                start = i + 1;
            }
        }
        // Text made up of brackets alone has no piece and doesn't count as a language name.
        return anyPiece;
    }

    // Links each subtitle to a video or archive, trying in turn a user correction, an equal file
    // name, the episode in its own name, and the episode in its folders. It needs the final roles
    // and winners, hence its place after the conflicts.
    void attachSubtitles() {
        std::unordered_map<std::string, std::size_t> videoStems;
        std::unordered_map<EpisodeRef, std::size_t> owners;
        bool anySubtitle = false;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (m_classes[i] == FileClass::subtitle) anySubtitle = true;
            // Stems leave out the folder, so a subtitle in a separate folder still finds its
            // video. When two videos share a stem, the earlier one is kept.
            if (m_classes[i] == FileClass::video) videoStems.try_emplace(stemOf(splitPath(m_files[i].path).name), i);
        }
        if (!anySubtitle) return;
        for (std::size_t i = 0; i < m_out.size(); ++i) {
            const PackFileAssignment& a = m_out[i];
            if (!a.isPreferred || !isEpisodeRole(a.role) || a.episodes.empty()) continue;
            std::optional<std::size_t> owner = i;
            if (a.archiveSetID) {
                // For an archive the owner is the set's first volume, whichever volume is being
                // looked at.
                owner.reset();
                if (const ArchiveSet* set = setWithID(*a.archiveSetID))
                    owner = positionOf(set->volumes.front().fileIndex);
            }
            if (!owner) continue;
            // Two preferred files can overlap in one episode. The first in file order keeps it
            // here, since try_emplace doesn't overwrite.
            for (const auto& ref : a.episodes) owners.try_emplace(ref, *owner);
        }

        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (m_classes[i] != FileClass::subtitle) continue;
            PackFileAssignment& a = m_out[i];
            a.role = PackRole::subtitle;
            if (const auto correction = m_corrections.find(a.fileIndex); correction != m_corrections.end()) {
                const std::vector<EpisodeRef> sorted = sortedRefs(correction->second);
                a.episodes = sorted;
                a.confidence = 1.0;
                a.userCorrected = true;
                a.reason = sorted.empty() ? "Marked as unattached by you" : "Set by you";
                a.attachedTo.reset();
                if (!sorted.empty()) {
                    // A subtitle set to several episodes attaches to the file that owns the lowest
                    // of them. Without an owner it keeps its episodes but stays unattached.
                    if (const auto it = owners.find(sorted.front()); it != owners.end()) {
                        a.attachedTo = m_out[it->second].fileIndex;
                    }
                }
                continue;
            }
            const std::string fullStem = stemOf(splitPath(a.path).name);
            std::string stem = fullStem;
            std::optional<std::size_t> video;
            // Cuts up to three endings from the stem: "show.s01e01.en.forced" fails, as does
            // "show.s01e01.en", and "show.s01e01" matches the video. The limit keeps long dotted
            // names from shrinking to a stem that says little.
            for (int attempt = 0; attempt < 4; ++attempt) {
                if (const auto it = videoStems.find(stem); it != videoStems.end()) {
                    video = it->second;
                    break;
                }
                const auto dot = stem.rfind('.');
                if (dot == std::string::npos) break;
                stem.erase(dot);
            }
            if (video) {
                // The subtitle takes over the video's episodes and its preferred state, so the
                // subtitle of a file that lost a conflict isn't preferred either.
                const PackFileAssignment& v = m_out[*video];
                a.attachedTo = v.fileIndex;
                a.episodes = v.episodes;
                a.isPreferred = v.isPreferred;
                a.confidence = 0.95;
                a.reason = "Same name as the video " + splitPath(v.path).name;
                // The subtitle of a sample becomes a sample as well, and no episode may remain on
                // it.
                if (v.role == PackRole::sample) {
                    a.role = PackRole::sample;
                    a.episodes.clear();
                }
                continue;
            }
            std::optional<ParsedRelease> parse;
            bool fromFolder = false;
            // A name such as "2_english" has a track number that could be mistaken for an episode,
            // so it isn't parsed and the folders are asked instead.
            if (!isLanguageOnlyName(fullStem)) {
                ParsedRelease own = m_paths.parseFileName(a.path);
                if (hasEpisodeInfo(own)) parse = std::move(own);
            }
            if (!parse) {
                parse = parseFromFolders(a.path);
                fromFolder = parse.has_value();
            }
            // A sample parse skips identification, or the subtitle would attach to the real
            // episode.
            const bool sampleParse = parse && parse->flags.contains(ReleaseFlag::sample);
            if (parse && !sampleParse) {
                Identification id = identify(*parse, a.path);
                if (!id.refs.empty()) {
                    // Capped at 0.85, below the 0.95 of an equal file name, because matching by
                    // episode is weaker evidence.
                    a.confidence = std::min(id.confidence, 0.85);
                    a.reason = "Subtitle for " + rangeText(id.refs) + (fromFolder ? " (from the folder name)" : "");
                    a.attachedTo.reset();
                    // The first episode that has an owner decides. If none has one, the episodes
                    // are still recorded and the reason says that the video is missing.
                    for (const auto& ref : id.refs) {
                        if (const auto it = owners.find(ref); it != owners.end()) {
                            a.attachedTo = m_out[it->second].fileIndex;
                            a.isPreferred = m_out[it->second].isPreferred;
                            break;
                        }
                    }
                    if (!a.attachedTo) a.reason += "; no matching video in the pack";
                    a.episodes = std::move(id.refs);
                    continue;
                }
            }
            // Last resort: the word "sample" anywhere in the path, folders included and in any
            // case. Files without it stay subtitles with low confidence and no link.
            if (sampleParse || base::toLower(a.path).find("sample") != std::string::npos) {
                a.role = PackRole::sample;
                a.confidence = 0.8;
                a.reason = "Subtitle of a sample";
            } else {
                a.confidence = 0.3;
                a.reason = "Subtitle file that couldn't be matched to an episode";
            }
        }
    }

    // References to the caller's arguments. map() builds and runs the object in one expression, so
    // they outlive it.
    const std::vector<PackFile>& m_files;
    const PackSeriesContext& m_series;
    const std::map<base::FileIndex, std::vector<EpisodeRef>>& m_corrections;
    // One entry per file at the same position as in m_files. The phases change entries in place
    // and never add or remove any.
    std::vector<PackFileAssignment> m_out;
    // Parses of the videos only, as read from their own paths before any folder fallback.
    std::unordered_map<base::FileIndex, ParsedRelease> m_parsed;
    // Every folder of the file list is read once per mapping.
    mutable ReleaseParser::PathParses m_paths;
    // Keyed by the folder path joined with "/"; an empty value records that the folders gave
    // nothing. It is mutable because const methods fill it.
    mutable std::unordered_map<std::string, std::optional<ParsedRelease>> m_folderParses;
    std::vector<FileClass> m_classes;
    std::vector<PackWarning> m_warnings;
    std::vector<PackConflict> m_conflicts;
    std::vector<ArchiveSet> m_sets;
    std::string m_seriesTitleNorm;
    std::vector<std::string> m_aliasNorms;
    std::unordered_map<base::FileIndex, std::size_t> m_position;
    // Set in run() before the first identification and read by assumedSeason(); empty when no file
    // names a regular season.
    std::optional<std::int64_t> m_dominant;
};

}  // namespace

PackMappingResult map(const std::vector<PackFile>& files, const PackSeriesContext& series,
                      const std::map<base::FileIndex, std::vector<EpisodeRef>>& corrections) {
    return Mapper(files, series, corrections).run();
}

}  // namespace pellora::core::PackFileMapper
