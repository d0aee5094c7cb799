/*
 * Defines small enums whose values serve as indexes, bit positions or line counts, and ties them
 * to their text names. The name tables run parallel to the enums, so a change to an enum's order
 * or length has to be made in its table too. Release flags are packed into one 16-bit word, with
 * the enum value choosing the bit. Air dates are three plain integers that compare from year down
 * to day. Hashes for the flags and the date let both serve as keys in unordered containers.
 */
#pragma once
// The closed vocabularies that describe a release (what it covers, its picture, sound, languages, cut and
// markers) and the air date of a daily episode. Plain immutable values, free to share between threads.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/RawValue.hpp"

namespace pellora::core {

// The enumerators have no explicit values, so they count from 0 in this order, the same order as
// the MediaKind name table below.
enum class MediaKind : std::uint8_t {
    movie,
    episode,
    seasonPack,
    multiSeason,
    completeSeries,
    daily,
    animeAbsolute,
    unknown
};

// The picture height class; its raw value is the number of lines, and it is ordered by it.
enum class Resolution : std::int16_t { p480 = 480, p576 = 576, p720 = 720, p1080 = 1080, p2160 = 2160 };

// A remux is a source of its own here, apart from bluRay, so code that wants both has to test for
// both.
enum class Source : std::uint8_t {
    webDL,
    webRip,
    bluRay,
    remux,
    hdtv,
    sdtv,
    dvd,
    cam,
    telesync,
    telecine,
    screener,
    workprint,
    vhs
};

enum class VideoCodec : std::uint8_t { h264, h265, av1, vp9, xvid, divx, mpeg2, vc1 };

// sdr is a value of its own, which lets a release that states SDR be told apart from one for which
// no format is recorded.
enum class HDRFormat : std::uint8_t { hdr, hdr10, hdr10Plus, dolbyVision, hlg, sdr };

enum class AudioCodec : std::uint8_t { aac, ac3, eac3, dts, dtsHD, dtsHDMA, dtsX, trueHD, atmos, flac, opus, mp3, pcm };

// multi is an entry beside the real languages. Code that walks this enum meets it first, at value
// 0.
enum class Language : std::uint8_t {
    multi,
    english,
    french,
    german,
    spanish,
    italian,
    portuguese,
    russian,
    japanese,
    korean,
    chinese,
    dutch,
    swedish,
    danish,
    norwegian,
    finnish,
    polish,
    czech,
    hungarian,
    turkish,
    arabic,
    hindi,
    thai,
    greek,
    hebrew,
    ukrainian,
    vietnamese
};

// The values also index the label table behind displayName, so this order is shared by that table
// and the name table below.
enum class Edition : std::uint8_t {
    extended,
    directorsCut,
    theatrical,
    unrated,
    uncut,
    imax,
    remastered,
    restored,
    specialEdition,
    ultimateEdition,
    finalCut,
    collectorsEdition,
    anniversaryEdition,
    criterion,
    redux,
    openMatte,
    despecialized,
    rogueCut
};

// Each value is a bit position in ReleaseFlags, which has 16 bits. The 14 flags take bits 0 to 13,
// so two more fit before the storage type has to grow.
enum class ReleaseFlag : std::uint8_t {
    sample,
    extra,
    hardcodedSubs,
    subbed,
    dubbed,
    threeD,
    proper,
    repack,
    real,
    internalRelease,
    batch,
    subtitleFile,
    archive,
    nonMedia
};

}  // namespace pellora::core

namespace pellora::base {

// The names follow the enumerator order, "movie" at 0 to "unknown" at 7. Inserting a kind in one
// place but not in the other would shift each later name onto the wrong value.
template <>
struct RawValueNames<core::MediaKind> {
    static constexpr std::array<std::string_view, 8> names{"movie",          "episode", "seasonPack",    "multiSeason",
                                                           "completeSeries", "daily",   "animeAbsolute", "unknown"};
};
template <>
struct RawValueNames<core::Source> {
    static constexpr std::array<std::string_view, 13> names{"webDL",    "webRip",    "bluRay", "remux",    "hdtv",
                                                            "sdtv",     "dvd",       "cam",    "telesync", "telecine",
                                                            "screener", "workprint", "vhs"};
};
template <>
struct RawValueNames<core::VideoCodec> {
    static constexpr std::array<std::string_view, 8> names{"h264", "h265", "av1",   "vp9",
                                                           "xvid", "divx", "mpeg2", "vc1"};
};
template <>
struct RawValueNames<core::HDRFormat> {
    static constexpr std::array<std::string_view, 6> names{"hdr", "hdr10", "hdr10Plus", "dolbyVision", "hlg", "sdr"};
};
template <>
struct RawValueNames<core::AudioCodec> {
    static constexpr std::array<std::string_view, 13> names{
        "aac", "ac3", "eac3", "dts", "dtsHD", "dtsHDMA", "dtsX", "trueHD", "atmos", "flac", "opus", "mp3", "pcm"};
};
template <>
struct RawValueNames<core::Language> {
    static constexpr std::array<std::string_view, 27> names{
        "multi",     "english", "french", "german",  "spanish", "italian",   "portuguese", "russian",   "japanese",
        "korean",    "chinese", "dutch",  "swedish", "danish",  "norwegian", "finnish",    "polish",    "czech",
        "hungarian", "turkish", "arabic", "hindi",   "thai",    "greek",     "hebrew",     "ukrainian", "vietnamese"};
};
template <>
struct RawValueNames<core::Edition> {
    static constexpr std::array<std::string_view, 18> names{
        "extended",           "directorsCut", "theatrical",     "unrated",         "uncut",         "imax",
        "remastered",         "restored",     "specialEdition", "ultimateEdition", "finalCut",      "collectorsEdition",
        "anniversaryEdition", "criterion",    "redux",          "openMatte",       "despecialized", "rogueCut"};
};
// Holds 14 names for 14 flags, in the order of their bit positions.
template <>
struct RawValueNames<core::ReleaseFlag> {
    static constexpr std::array<std::string_view, 14> names{
        "sample", "extra", "hardcodedSubs",   "subbed", "dubbed",       "threeD",  "proper",
        "repack", "real",  "internalRelease", "batch",  "subtitleFile", "archive", "nonMedia"};
};

}  // namespace pellora::base

namespace pellora::core {

// Lookup by number goes through this list, so a resolution left out of it would not be found by
// resolutionFromRawValue.
constexpr std::array<Resolution, 5> kAllResolutions{Resolution::p480, Resolution::p576, Resolution::p720,
                                                    Resolution::p1080, Resolution::p2160};

constexpr std::int64_t rawValue(Resolution value) { return static_cast<std::int64_t>(value); }

// The resolution with exactly that many lines; nothing for any other number.
constexpr std::optional<Resolution> resolutionFromRawValue(std::int64_t lines) {
    // Matches exactly and does not round: 1080 gives p1080, while 1440 gives nothing. Casting the
    // number straight to the enum would instead accept values that have no enumerator.
    for (Resolution r : kAllResolutions) {
        if (rawValue(r) == lines) return r;
    }
    return std::nullopt;
}

// The label shown to users ("Director's Cut").
std::string_view displayName(Edition edition);

// A set of release flags; unordered, each flag at most once, iterated in declaration order.
class ReleaseFlags {
public:
    constexpr ReleaseFlags() = default;
    // A flag listed twice sets the same bit twice, so duplicates have no effect.
    constexpr ReleaseFlags(std::initializer_list<ReleaseFlag> flags) {
        for (ReleaseFlag f : flags) insert(f);
    }

    constexpr bool contains(ReleaseFlag f) const { return (m_bits & bit(f)) != 0; }
    constexpr void insert(ReleaseFlag f) { m_bits |= bit(f); }
    // The operator ~ works on a promoted int and sets the upper bits as well; the cast cuts the
    // mask back to 16 bits. Erasing an absent flag changes nothing.
    constexpr void erase(ReleaseFlag f) { m_bits &= static_cast<std::uint16_t>(~bit(f)); }
    // Forms the union of both sets and removes nothing that is already present.
    constexpr void insert(ReleaseFlags other) { m_bits |= other.m_bits; }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(__builtin_popcount(m_bits)); }
    constexpr std::uint16_t bits() const { return m_bits; }

    template <class F>
    constexpr void forEach(F&& f) const {
        // The order comes from the enum and not from the order of insertion: a set built as
        // {proper, sample} visits sample first.
        for (ReleaseFlag flag : base::allCases<ReleaseFlag>()) {
            if (contains(flag)) f(flag);
        }
    }

    friend constexpr bool operator==(ReleaseFlags, ReleaseFlags) = default;

private:
    // sample maps to 0x0001 and nonMedia, the last flag, to 0x2000. A flag with value 16 or higher
    // would be lost in the cast to 16 bits.
    static constexpr std::uint16_t bit(ReleaseFlag f) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(f));
    }
    std::uint16_t m_bits = 0;
};

// The calendar date of a daily episode. It stores whatever it is given and does not check the date exists.
struct AirDate {
    // The defaulted comparisons go through the fields in declaration order, so year, month, day
    // makes dates sort by calendar: 2023-12-31 comes before 2024-01-01. Reordering the fields
    // would change the sorting.
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;

    // "2024-03-07": the year zero-filled to at least 4 digits, month and day to 2.
    std::string description() const;

    friend constexpr bool operator==(const AirDate&, const AirDate&) = default;
    friend constexpr auto operator<=>(const AirDate&, const AirDate&) = default;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::AirDate> {
    std::size_t operator()(const pellora::core::AirDate& d) const noexcept;
};
template <>
struct std::hash<pellora::core::ReleaseFlags> {
    // The bits are the whole state of a set, so different sets get different hash values.
    std::size_t operator()(pellora::core::ReleaseFlags f) const noexcept { return f.bits(); }
};
