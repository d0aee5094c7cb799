#pragma once
// The working record of one release-name parse: the name's bytes, its tokens and every value found so far,
// with the tokenizer, the numbering matcher and the phrase matcher that fill it. Internal to the release
// parser; one Scanner lives for one call on one thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/release/ReleaseVocabulary.hpp"
#include "core/release/WordTable.hpp"

namespace pellora::core {

// Separator classes: the bits of a token's run.
namespace sep {
inline constexpr std::uint8_t dash = 1;
inline constexpr std::uint8_t open = 2;
inline constexpr std::uint8_t close = 4;
inline constexpr std::uint8_t space = 8;
inline constexpr std::uint8_t dot = 16;
inline constexpr std::uint8_t other = 32;
inline constexpr std::uint8_t brackets = open | close;
inline constexpr std::uint8_t dashOrBrackets = dash | open | close;
}  // namespace sep

// One token: a byte range of the name with its separator run, value, Word and consumption marks.
struct Tok {
    std::ptrdiff_t s = 0;
    std::ptrdiff_t e = 0;
    std::uint8_t run = 0;
    std::int64_t n = -1;
    const Word* w = nullptr;
    std::uint8_t roles = 0;  // Lexeme::Role bits of l
    std::int8_t month = 0;   // the month l names, 0 when none
    std::string_view l;      // lower-cased bytes of the token (a view into Scanner::lb)
    bool used = false;
    bool q = false;

    std::ptrdiff_t size() const { return e - s; }
    bool numeric() const { return n >= 0; }
    bool is(Word::Kind kind) const { return w != nullptr && w->kind == kind; }
    bool has(Lexeme::Role role) const { return (roles & role) != 0; }
};

// One numbering match at a token: how many tokens it spans and what it read.
struct EpMatch {
    int count = 0;
    std::vector<std::int64_t> seasons;
    std::vector<std::int64_t> eps;
    std::vector<std::int64_t> abs;
    std::optional<AirDate> date;
    std::int64_t version = 1;
};

struct SeasonEpisode {
    std::int64_t season = 0;
    std::vector<std::int64_t> episodes;
    std::int64_t version = 1;  // "s01e06v2" is version 2
};

// `last + 1 ... end` when that span is short; otherwise just `end`.
std::vector<std::int64_t> rangeAfter(std::int64_t last, std::int64_t end);
void appendRangeAfter(std::vector<std::int64_t>& out, std::int64_t last, std::int64_t end);

// Single-token shapes, each over the whole lower-case token text.
std::optional<SeasonEpisode> matchSeasonEpisodeToken(std::string_view t);
std::optional<std::vector<std::int64_t>> matchEpisodeToken(std::string_view t);
std::optional<SeasonEpisode> matchCrossToken(std::string_view t);
std::optional<Resolution> matchResolutionToken(std::string_view t);
struct NumberVersion {
    std::int64_t number = 0;
    std::int64_t version = 1;
};
std::optional<NumberVersion> matchNumberVersion(std::string_view t);
std::optional<std::int64_t> matchOrdinalDay(std::string_view t);
// The value of an all-digit text of 1 to maxLength bytes.
std::optional<std::int64_t> parseDigits(std::string_view t, std::size_t maxLength = 9);

struct Scanner {
    // The lowered bytes and the tokens live in buffers the thread keeps from one parse to the next.
    Scanner(std::string_view name, std::ptrdiff_t lo, std::ptrdiff_t hi, bool hasPrefixGroup, bool lenient);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner(Scanner&&) = default;
    Scanner& operator=(const Scanner&) = delete;
    Scanner& operator=(Scanner&&) = delete;

    std::string_view b;  // the name as received
    std::string lb;      // the same bytes with ASCII A-Z lowered
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = 0;
    std::vector<Tok> toks;
    std::uint8_t tailRun = 0;
    bool hasPrefixGroup = false;
    bool lenient = false;

    std::vector<std::int64_t> seasons;
    std::vector<std::int64_t> episodes;
    std::vector<std::int64_t> absolute;
    std::optional<AirDate> airDate;
    std::optional<std::int64_t> year;
    int yearIdx = -1;
    bool haveSE = false;
    int epEnd = -1;
    std::optional<Resolution> resolution;
    bool resWeak = false;
    std::optional<Source> source;
    bool sourceStrong = false;
    std::optional<VideoCodec> videoCodec;
    std::vector<HDRFormat> hdr;
    std::optional<std::int64_t> bitDepth;
    std::vector<AudioCodec> audio;
    std::optional<std::string> channels;
    std::vector<Language> languages;
    std::vector<Edition> editions;
    std::optional<std::string> service;
    ReleaseFlags flags;
    std::int64_t version = 1;
    std::optional<std::string> crc;
    bool special = false;
    bool completePhrase = false;
    bool completeWord = false;
    bool sawQuality = false;
    bool sawAudio = false;
    bool hasYearLike = false;
    int titleStart = 0;  // first token of the title: after leading technical brackets such as "[720p]"
    int titleEnd = 0;

    int count() const { return static_cast<int>(toks.size()); }
    bool isIndex(int j) const { return j >= 0 && j < count(); }
    const Tok* tokAt(int j) const { return isIndex(j) ? &toks[static_cast<std::size_t>(j)] : nullptr; }
    std::string_view tokenText(int j) const {
        return isIndex(j) ? toks[static_cast<std::size_t>(j)].l : std::string_view{};
    }

    // Cutting into tokens.
    void tokenize();

    // Numbering.
    bool isYearToken(int i) const;
    bool isQualityStart(int i) const;
    std::optional<EpMatch> matchNumbering(int i) const;
    bool applyNumbering(const EpMatch& match, int i);

    // Vocabulary (phrase matching): the number of tokens consumed at token i, 0 when none.
    int matchPhrase(int i);

    // Passes of the name pipeline.
    void findTitleEnd();
    void scanMetadata();
    std::string spanText(int first, int end) const;
    std::optional<std::string> takeTrailingGroup();

private:
    struct DashAbsolute {
        std::vector<std::int64_t> list;
        std::int64_t version = 1;
        int consumed = 0;
    };
    std::optional<EpMatch> matchNumeric(int i) const;
    std::optional<EpMatch> matchNumericDate(int i) const;
    bool hasSeasonNumberingAfter(int i) const;
    bool isBracketedCrc(int i) const;
    bool isLanguageTag(int i) const;
    bool endsTitleAsLanguage(int i, int stop) const;
    std::optional<EpMatch> matchNamedDate(int i) const;
    std::optional<DashAbsolute> matchDashAbsolute(int i) const;
    std::optional<EpMatch> matchSeasonContinuation(int i, SeasonEpisode se) const;
    std::optional<EpMatch> matchSeasonWord(int i) const;
    void extendEpisodes(EpMatch& m, int& next) const;
    bool runIsFreeOrSingleDash(int j) const;
    bool isAudioChannelToken(int j) const;
    bool isGluedToAudio(int i) const;

    // Phrase matching helpers.
    void markUsed(int start, int n, bool q);
    bool isQualityContext(int j) const;
    bool acceptsContextWord(int i) const;
    bool isCompletePhrase(int i) const;
    void addAudioCodec(AudioCodec a);
    void addHDR(HDRFormat h);
    void addLanguage(Language l);
    void addEdition(Edition e);
    void offerSource(Source s, bool strong);
    void offerResolution(Resolution r, bool weak);
    void setChannels(std::string layout);
    struct Channels {
        std::string layout;
        int consumed = 0;
    };
    std::optional<Channels> matchChannels(int j, bool atDigit) const;
    struct AudioWithChannels {
        AudioCodec codec;
        std::optional<std::string> layout;
        int consumed = 0;
    };
    std::optional<AudioWithChannels> matchAudioWithChannels(int i) const;
    int matchGeneralWord(int i);
    int matchGeneralPlain(int i);
};

}  // namespace pellora::core
