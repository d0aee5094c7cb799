/*
 * Gives parsed releases their value semantics: equality, a matching std::hash, and a few derived
 * queries. Equality and hashing walk the same fields and treat text alike, by canonical form
 * instead of raw bytes, so releases that compare equal also land in the same bucket of an
 * unordered container. A field added to one walk has to be considered for the other, or that
 * agreement breaks.
 */
#include "core/release/ParsedRelease.hpp"

#include "base/HashCombine.hpp"
#include "base/text/CanonicalText.hpp"
#include "core/release/ReleaseParser.hpp"

namespace pellora::core {

namespace {

bool sameText(const std::string& a, const std::string& b) { return base::canonicallyEqual(a, b); }

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Once presence matches, testing a alone is enough: either both are empty and equal, or both
    // can be dereferenced.
    if (a.has_value() != b.has_value()) return false;
    return !a || base::canonicallyEqual(*a, *b);
}

// Order counts: the same texts in a different sequence compare unequal.
bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!base::canonicallyEqual(a[i], b[i])) return false;
    }
    return true;
}

// Hashes a text by its canonical form, so canonically equivalent texts hash alike.
void hashText(std::size_t& seed, std::string_view value) {
    seed ^= base::canonicalHash(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// Presence is mixed in before the text, so an absent value and a present but empty one feed the
// seed differently.
void hashOptionalText(std::size_t& seed, const std::optional<std::string>& value) {
    base::hashCombine(seed, value.has_value());
    if (value) hashText(seed, *value);
}

// The leading size marks where one list ends and the next begins. Without it, seasons {1} with
// episodes {} would feed the same values as seasons {} with episodes {1}.
template <class T>
void hashList(std::size_t& seed, const std::vector<T>& list) {
    base::hashCombine(seed, list.size());
    for (const auto& v : list) base::hashCombine(seed, v);
}

template <class T>
void hashOptional(std::size_t& seed, const std::optional<T>& value) {
    base::hashCombine(seed, value.has_value());
    if (value) base::hashCombine(seed, *value);
}

}  // namespace

bool ParsedRelease::isPack() const {
    switch (kind) {
        case MediaKind::seasonPack:
        case MediaKind::multiSeason:
        case MediaKind::completeSeries:
            return true;
        case MediaKind::animeAbsolute:
            // A single absolute number is one episode, so {12} gives false while {12, 13} gives
            // true.
            return absoluteEpisodes.size() >= 2;
        default:
            return false;
    }
}

// A version of 2 or more counts even when neither flag is set; version 1 alone does not.
bool ParsedRelease::isProperOrRepack() const {
    return flags.contains(ReleaseFlag::proper) || flags.contains(ReleaseFlag::repack) || version >= 2;
}

// Recomputed on every call and not consulted by operator==, which compares the title itself.
std::string ParsedRelease::normalizedTitle() const { return ReleaseParser::normalizeTitle(title); }

bool operator==(const ParsedRelease& a, const ParsedRelease& b) {
    return sameText(a.input, b.input) && sameText(a.title, b.title) && a.year == b.year && a.kind == b.kind &&
           a.seasons == b.seasons && a.episodes == b.episodes && a.absoluteEpisodes == b.absoluteEpisodes &&
           a.airDate == b.airDate && a.isSpecial == b.isSpecial && a.resolution == b.resolution &&
           a.source == b.source && a.videoCodec == b.videoCodec && a.hdr == b.hdr && a.bitDepth == b.bitDepth &&
           a.audioCodecs == b.audioCodecs && sameText(a.audioChannels, b.audioChannels) && a.languages == b.languages &&
           sameText(a.releaseGroup, b.releaseGroup) && sameText(a.crc32, b.crc32) && a.version == b.version &&
           a.editions == b.editions && sameText(a.streamingService, b.streamingService) &&
           sameText(a.container, b.container) && sameText(a.episodeTitle, b.episodeTitle) && a.flags == b.flags &&
           sameTexts(a.unparsedTokens, b.unparsedTokens);
}

}  // namespace pellora::core

// Being noexcept, an exception escaping any helper here ends the program. A field hashed here must
// also be compared by operator==, otherwise equal releases could hash apart.
std::size_t std::hash<pellora::core::ParsedRelease>::operator()(const pellora::core::ParsedRelease& r) const noexcept {
    using namespace pellora::core;
    std::size_t seed = 0;
    hashText(seed, r.input);
    hashText(seed, r.title);
    hashOptional(seed, r.year);
    pellora::base::hashCombine(seed, r.kind);
    hashList(seed, r.seasons);
    hashList(seed, r.episodes);
    hashList(seed, r.absoluteEpisodes);
    hashOptional(seed, r.airDate);
    pellora::base::hashCombine(seed, r.isSpecial);
    hashOptional(seed, r.resolution);
    hashOptional(seed, r.source);
    hashOptional(seed, r.videoCodec);
    hashList(seed, r.hdr);
    hashOptional(seed, r.bitDepth);
    hashList(seed, r.audioCodecs);
    hashOptionalText(seed, r.audioChannels);
    hashList(seed, r.languages);
    hashOptionalText(seed, r.releaseGroup);
    hashOptionalText(seed, r.crc32);
    pellora::base::hashCombine(seed, r.version);
    hashList(seed, r.editions);
    hashOptionalText(seed, r.streamingService);
    hashOptionalText(seed, r.container);
    hashOptionalText(seed, r.episodeTitle);
    pellora::base::hashCombine(seed, r.flags);  // a bit set: independent of insertion order
    // Same size-then-elements scheme as hashList, written out because these elements must go
    // through hashText to agree with sameTexts.
    pellora::base::hashCombine(seed, r.unparsedTokens.size());
    for (const auto& t : r.unparsedTokens) hashText(seed, t);
    return seed;
}
