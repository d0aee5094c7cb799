/*
 * Turns one template token into its text. tokenValue looks the key up in keyOf, then reads the
 * naming context, the effective release, the tier or the configuration, and in most cases passes
 * the result through the token's number or text format. An unknown key and a missing value both
 * give an empty string, so the caller can't tell them apart from the result. The label helpers
 * supply the fixed spellings, and joinLabels and joinedEpisodeTitles drop empty pieces so that no
 * stray separators appear.
 */
#include "core/naming/NamingRenderState.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"
#include "core/naming/NamingTemplate.hpp"

namespace pellora::core {
namespace {

// The label tables for codecs and HDR formats are indexed by the enumerator's numeric value, so
// their order must follow the enumerations and a new enumerator needs an entry.
std::string_view label(VideoCodec codec) {
    static constexpr std::array<std::string_view, 8> labels{"H264", "H265", "AV1",   "VP9",
                                                            "XviD", "DivX", "MPEG2", "VC1"};
    return labels[static_cast<std::size_t>(codec)];
}

std::string_view label(AudioCodec codec) {
    static constexpr std::array<std::string_view, 13> labels{
        "AAC", "AC3", "EAC3", "DTS", "DTS-HD", "DTS-HD MA", "DTS-X", "TrueHD", "Atmos", "FLAC", "Opus", "MP3", "PCM"};
    return labels[static_cast<std::size_t>(codec)];
}

std::string_view label(HDRFormat format) {
    // The last entry is empty on purpose of joining: joinLabels skips empty labels, so that format
    // adds nothing to the name.
    static constexpr std::array<std::string_view, 6> labels{"HDR", "HDR10", "HDR10Plus", "DV", "HLG", ""};
    return labels[static_cast<std::size_t>(format)];
}

// Looks for parts of the probed text, so longer descriptions match too: "HEVC Main 10" gives
// "H265". The tests run in order, and a text holding both 265 and 264 counts as H265. Text that
// matches nothing is kept in upper case, so "prores" becomes "PRORES".
std::string mediaVideoCodecLabel(std::string_view text) {
    const std::string lower = base::toLower(text);
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (has("hevc") || has("h265") || has("265")) return "H265";
    if (has("h264") || has("avc") || has("264")) return "H264";
    if (has("av1")) return "AV1";
    if (has("vp9")) return "VP9";
    if (has("mpeg2")) return "MPEG2";
    if (has("vc1")) return "VC1";
    return base::toUpper(text);
}

// Unlike the video codec, the whole text must match, ignoring case, so "eac3" can't be taken for
// "ac3". Other text is kept in upper case: "aac lc" gives "AAC LC".
std::string mediaAudioCodecLabel(std::string_view text) {
    static const std::unordered_map<std::string, std::string_view> known{
        {"aac", "AAC"},       {"ac3", "AC3"},   {"eac3", "EAC3"}, {"dts", "DTS"},
        {"truehd", "TrueHD"}, {"flac", "FLAC"}, {"opus", "Opus"}, {"mp3", "MP3"}};
    if (text.empty()) return {};
    if (const auto it = known.find(base::toLower(text)); it != known.end()) return std::string(it->second);
    return base::toUpper(text);
}

// Maps a plain channel count to the usual layout name, 6 to "5.1" and 8 to "7.1". Other counts,
// such as 3, give nothing, and the token then renders empty.
std::string_view channelLabel(std::optional<std::int64_t> channels) {
    if (!channels) return {};
    switch (*channels) {
        case 1:
            return "1.0";
        case 2:
            return "2.0";
        case 6:
            return "5.1";
        case 8:
            return "7.1";
        default:
            return {};
    }
}

std::string_view resolutionLabel(Resolution resolution) {
    switch (resolution) {
        case Resolution::p480:
            return "480p";
        case Resolution::p576:
            return "576p";
        case Resolution::p720:
            return "720p";
        case Resolution::p1080:
            return "1080p";
        case Resolution::p2160:
            return "2160p";
    }
    return {};
}

// Stands in when the release has no resolution of its own. A tier whose number is not listed here
// gives an empty label.
std::string_view tierResolutionLabel(QualityTier tier) {
    switch (resolution(tier)) {
        case 480:
            return "480p";
        case 720:
            return "720p";
        case 1080:
            return "1080p";
        case 2160:
            return "2160p";
        default:
            return {};
    }
}

std::string languageLabel(Language language) {
    if (language == Language::multi) return "MULTi";
    std::string text(base::rawValue(language));
    // The shift is plain ASCII arithmetic, 'f' - 'a' + 'A' = 'F', so each raw language name must
    // start with a letter from a to z.
    if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The separator is written only between two non-empty labels: "HDR10", "" and "DV" give "HDR10
// DV", with a single space.
template <class T, class F>
std::string joinLabels(const std::vector<T>& values, F&& labelOf) {
    std::string out;
    for (const T& value : values) {
        const std::string piece(labelOf(value));
        if (piece.empty()) continue;
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

std::string joinedEditions(const ParsedRelease& release) {
    return joinLabels(release.editions, [](Edition e) { return displayName(e); });
}

std::string_view properLabel(const ParsedRelease& release) {
    // Repack is tested first, so a release that passes both tests is named "Repack".
    if (release.flags.contains(ReleaseFlag::repack)) return "Repack";
    if (release.isProperOrRepack()) return "Proper";
    return {};
}

// Expects ascending numbers, which NamingContext's constructor provides. {1, 2, 3} passes; {1, 3}
// fails on the gap and {1, 1} on the duplicate. An empty or single-number list passes.
bool isContiguous(const std::vector<std::int64_t>& numbers) {
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i] != numbers[i - 1] + 1) return false;
    }
    return true;
}

// The values tokenValue switches on. Several key texts may lead to one value, so a synonym needs
// only a new row in keyOf, while a new value also needs its own case there.
enum class Key {
    title,
    titleYear,
    cleanTitle,
    year,
    season,
    episode,
    absolute,
    airDate,
    episodeTitle,
    episodeCleanTitle,
    qualityFull,
    qualityTitle,
    resolution,
    releaseGroup,
    edition,
    editionPlex,
    hdr,
    videoCodec,
    audioCodec,
    audioChannels,
    streamingService,
    languages,
    proper,
    originalFilename,
    ext
};

// The value a token key stands for, if any. Only keys of the same length are compared (a hash
// costs more than that for 35 short keys); the longest key has 17 characters.
std::optional<Key> keyOf(std::string_view text) {
    // Texts are compared exactly, so the rows are lower case without spaces or dashes, and the
    // caller must pass keys in that form: "airdate" matches, "Air-Date" does not.
    static constexpr std::pair<std::string_view, Key> kKeys[] = {{"seriestitle", Key::title},
                                                                 {"movietitle", Key::title},
                                                                 {"title", Key::title},
                                                                 {"seriestitleyear", Key::titleYear},
                                                                 {"seriescleantitle", Key::cleanTitle},
                                                                 {"moviecleantitle", Key::cleanTitle},
                                                                 {"cleantitle", Key::cleanTitle},
                                                                 {"year", Key::year},
                                                                 {"releaseyear", Key::year},
                                                                 {"seriesyear", Key::year},
                                                                 {"season", Key::season},
                                                                 {"episode", Key::episode},
                                                                 {"absolute", Key::absolute},
                                                                 {"absoluteepisode", Key::absolute},
                                                                 {"airdate", Key::airDate},
                                                                 {"episodetitle", Key::episodeTitle},
                                                                 {"episodecleantitle", Key::episodeCleanTitle},
                                                                 {"qualityfull", Key::qualityFull},
                                                                 {"qualitytitle", Key::qualityTitle},
                                                                 {"source", Key::qualityTitle},
                                                                 {"resolution", Key::resolution},
                                                                 {"releasegroup", Key::releaseGroup},
                                                                 {"editiontags", Key::edition},
                                                                 {"edition", Key::edition},
                                                                 {"editionplex", Key::editionPlex},
                                                                 {"hdr", Key::hdr},
                                                                 {"videocodec", Key::videoCodec},
                                                                 {"audiocodec", Key::audioCodec},
                                                                 {"audiochannels", Key::audioChannels},
                                                                 {"streamingservice", Key::streamingService},
                                                                 {"languages", Key::languages},
                                                                 {"proper", Key::proper},
                                                                 {"originalfilename", Key::originalFilename},
                                                                 {"ext", Key::ext},
                                                                 {"extension", Key::ext}};
    // Built once, on the first call; C++ makes that initialization safe when several threads
    // arrive together. A key's length is its index, so the 18 slots hold lengths 0 to 17, and a
    // longer key needs a larger array.
    static const auto byLength = [] {
        std::array<std::vector<std::pair<std::string_view, Key>>, 18> table;
        for (const auto& entry : kKeys) table[entry.first.size()].push_back(entry);
        return table;
    }();
    // Must come before the lookup below, because a text of 18 or more characters has no slot.
    if (text.size() >= byLength.size()) return std::nullopt;
    for (const auto& [name, key] : byLength[text.size()]) {
        if (name == text) return key;
    }
    return std::nullopt;
}

}  // namespace

// Empty titles are left out together with their separator: "Part One", "" and "Part Two" give
// "Part One + Part Two".
std::string joinedEpisodeTitles(const NamingContext& context) {
    std::string out;
    for (const auto& title : context.episodeTitles) {
        if (title.empty()) continue;
        if (!out.empty()) out += " + ";
        out += title;
    }
    return out;
}

// Each run of characters that are neither letters nor digits becomes one space: "Sample Movie: The
// Beginning" gives "Sample Movie The Beginning". The space is held back until another kept
// character follows, so none is left at the end.
std::string cleanTitle(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    base::forEachScalar(text, [&](char32_t scalar, std::size_t begin, std::size_t end) {
        if (!base::isAlphanumeric(scalar)) {
            // Stays false while nothing has been kept, which drops leading punctuation without a
            // space.
            pendingSpace = !out.empty();
            return;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        // Copies the character's original bytes, so multi-byte UTF-8 characters stay whole.
        out.append(text.substr(begin, end - begin));
    });
    return out;
}

std::string NamingRenderState::tokenValue(std::string_view keyText, const std::optional<std::string>& format) const {
    const std::optional<Key> found = keyOf(keyText);
    if (!found) return {};
    const NamingContext& c = context;
    const ParsedRelease& r = effective;
    const auto number = [&](std::int64_t x) { return applyNumberFormat(x, format); };
    const auto text = [&](std::string_view v) { return applyTextFormat(v, format); };

    switch (*found) {
        case Key::title:
            return text(c.title);
        case Key::titleYear:
            // The year is written without a format of its own, because the token's format applies
            // to the title and year as one text.
            return text(c.year ? c.title + " (" + applyNumberFormat(*c.year, std::nullopt) + ")" : c.title);
        case Key::cleanTitle:
            return text(cleanTitle(c.title));
        case Key::year:
            return c.year ? number(*c.year) : std::string{};
        case Key::season:
            return c.season ? number(*c.season) : std::string{};
        // The first number comes without an "E", which the template itself supplies, as in
        // S{season:00}E{episode:00}; the styles add only what follows it.
        case Key::episode: {
            const auto& e = c.episodes;
            if (e.empty()) return {};
            if (e.size() == 1) return number(e.front());
            const auto joined = [&](std::string_view separator) {
                std::string out = number(e.front());
                for (std::size_t i = 1; i < e.size(); ++i) out.append(separator).append(number(e[i]));
                return out;
            };
            // A range is used only for numbers without gaps. With format 00 and prefixedRange, {1,
            // 2, 3} gives 01-E03, but {1, 3} gives 01E03, since a range would claim episode 2 as
            // well.
            const bool contiguous = isContiguous(e);
            switch (config.multiEpisodeStyle) {
                case MultiEpisodeStyle::prefixedRange:
                    return contiguous ? number(e.front()) + "-E" + number(e.back()) : joined("E");
                case MultiEpisodeStyle::range:
                    return contiguous ? number(e.front()) + "-" + number(e.back()) : joined("E");
                case MultiEpisodeStyle::repeated:
                    return joined("E");
                case MultiEpisodeStyle::extend:
                    return joined("-");
                case MultiEpisodeStyle::duplicate: {
                    // Repeats the season before each further episode: season 1 with {1, 2} gives
                    // 01.S01E02. The season always has the 00 format here, whatever the template
                    // gives its own season token, and a missing season counts as 0.
                    const std::string prefix = ".S" + applyNumberFormat(c.season.value_or(0), "00") + "E";
                    return joined(prefix);
                }
            }
            return {};
        }
        // Several absolute numbers show as the first and the last, whatever the multi-episode
        // style: {27, 28} with format 000 gives 027-028.
        case Key::absolute: {
            const auto& a = c.absoluteEpisodes;
            if (a.empty()) return {};
            if (a.size() == 1) return number(a.front());
            return number(a.front()) + "-" + number(a.back());
        }
        case Key::airDate:
            return c.airDate ? c.airDate->description() : std::string{};
        case Key::episodeTitle: {
            std::string joined = joinedEpisodeTitles(c);
            if (episodeTitleLimit) {
                // A negative limit must become 0 before the cast, or it would wrap to a huge
                // unsigned number and cut nothing.
                const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(*episodeTitleLimit, 0));
                // Counted and cut in graphemes, so a letter is not parted from its combining
                // marks. The cut comes before the text format is applied.
                if (limit < base::graphemeCount(joined)) joined = std::string(base::graphemePrefix(joined, limit));
            }
            return text(joined);
        }
        case Key::episodeCleanTitle:
            // Cleaning runs on the joined titles, so the " + " between them shrinks to one space:
            // "Part One Part Two".
            return text(cleanTitle(joinedEpisodeTitles(c)));
        case Key::qualityFull: {
            std::string label(fileLabel(tier));
            // Follows the tier label after a space, as in "WEBDL-1080p Proper".
            if (const auto proper = properLabel(r); !proper.empty()) label.append(" ").append(proper);
            return text(label);
        }
        case Key::qualityTitle:
            return text(sourceLabel(tier));
        case Key::resolution:
            // The release's own resolution comes first, which keeps 576p, a size the tier label
            // has no case for. The token's format is not applied.
            return std::string(r.resolution ? resolutionLabel(*r.resolution) : tierResolutionLabel(tier));
        case Key::releaseGroup:
            return r.releaseGroup ? text(*r.releaseGroup) : std::string{};
        case Key::edition:
            return text(joinedEditions(r));
        // The braces are part of the output. Without editions the whole token vanishes instead of
        // leaving "{edition-}" behind.
        case Key::editionPlex: {
            const std::string joined = joinedEditions(r);
            return joined.empty() ? std::string{} : "{edition-" + joined + "}";
        }
        case Key::hdr: {
            std::string joined = joinLabels(r.hdr, [](HDRFormat f) { return label(f); });
            // The probed HDR text is used only when the release name gave no label, and it goes in
            // as the probe wrote it.
            if (joined.empty() && c.media && c.media->hdr) joined = *c.media->hdr;
            return text(joined);
        }
        // The probed codec wins over the one in the release name; the audio tokens below do the
        // reverse and ask the name first.
        case Key::videoCodec: {
            if (c.media && c.media->videoCodec && !c.media->videoCodec->empty()) {
                return text(mediaVideoCodecLabel(*c.media->videoCodec));
            }
            return r.videoCodec ? text(label(*r.videoCodec)) : std::string{};
        }
        case Key::audioCodec: {
            // Only the first codec counts here, and the fallback likewise reads only the first
            // audio track.
            if (!r.audioCodecs.empty()) return text(label(r.audioCodecs.front()));
            if (c.media && !c.media->audioTracks.empty()) {
                return text(mediaAudioCodecLabel(c.media->audioTracks.front().codec));
            }
            return {};
        }
        case Key::audioChannels: {
            if (r.audioChannels) return text(*r.audioChannels);
            if (c.media && !c.media->audioTracks.empty()) {
                return text(channelLabel(c.media->audioTracks.front().channels));
            }
            return {};
        }
        case Key::streamingService:
            return r.streamingService ? text(*r.streamingService) : std::string{};
        case Key::languages:
            // English is turned into an empty label, which joinLabels skips: English and multi
            // together give "MULTi", and English alone gives nothing.
            return text(joinLabels(
                r.languages, [](Language l) { return l == Language::english ? std::string{} : languageLabel(l); }));
        case Key::proper:
            return text(properLabel(r));
        case Key::originalFilename: {
            const std::string_view name = c.originalFilename;
            const auto dot = name.rfind('.');
            // Only the last extension is cut, so "a.b.mkv" gives "a.b". A name whose only dot
            // comes first, such as ".hidden", is kept whole, as cutting would leave nothing.
            return text(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
        }
        case Key::ext:
            return c.ext;
    }
    return {};
}

}  // namespace pellora::core
