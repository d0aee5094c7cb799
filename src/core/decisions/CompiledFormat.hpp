#pragma once
// Custom formats compiled for matching: every specification's value read once into a ready test (a
// bit mask over CandidateFacts, a number, a text or a shared pattern matcher). Immutable once built,
// so compiled formats may be used from several tasks at once; the CandidateFacts they test may not.
//
// A format's verdict: required specifications must all pass; optional specifications of one type are
// alternatives, and every type that has optional specifications must be satisfied. A format without
// specifications never matches.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/decisions/CandidateFacts.hpp"
#include "core/decisions/CustomFormatConfig.hpp"
#include "core/decisions/PatternMatcher.hpp"
#include "core/release/ReleaseVocabulary.hpp"

namespace pellora::core {

// Lower case; "+" read as "plus"; only letters and numbers kept; then the alias table ("x265" is
// "h265", "4k" is "2160", "dv" is "dolbyvision"). "HDR10+" gives "hdr10plus", "WEB-DL" "webdl".
std::string normalizeToken(std::string_view text);

// The cases, in declaration order, whose stored name normalises to `normalized`.
template <base::TextRawValued E>
std::vector<E> casesMatching(std::string_view normalized);

struct CompiledSpecification {
    enum class Kind : std::uint8_t {
        pattern,
        source,
        codec,
        audio,
        language,
        edition,
        flag,
        hdr,
        resolution,
        channels,
        service,
        indexerFlag,
        size
    };
    struct Check {
        Kind kind = Kind::pattern;
        std::shared_ptr<const PatternMatcher> matcher;  // pattern
        bool wholeValue = false;                        // pattern: a group pattern
        std::uint64_t mask = 0;                         // the vocabulary kinds
        std::optional<std::int64_t> lines;              // resolution
        std::string text;                               // channels (digits), service (upper case), indexerFlag
        std::optional<double> lower;                    // size, GiB
        std::optional<double> upper;
    };

    explicit CompiledSpecification(const FormatSpecification& specification);

    // The outcome before negation; may fill the facts' title bytes.
    bool test(CandidateFacts& facts) const;

    int typeIndex = 0;
    Check check;
    bool negate = false;
    bool required = false;
    // A title pattern's place in a title's memo of outcomes (FormatScorer); -1 for none.
    int titleSlot = -1;
};

struct CompiledFormat {
    explicit CompiledFormat(const CustomFormatConfig& format);

    bool matches(CandidateFacts& facts) const;

    base::Uuid id;
    std::string name;
    std::vector<CompiledSpecification> specs;
    std::uint32_t optionalMask = 0;  // bit i: some optional specification has type index i

private:
    // Pattern tests cost far more than the others, so they run last and only while they can still
    // change the verdict (the verdict does not depend on the order of the tests).
    std::vector<std::uint16_t> m_cheapFirst;
    std::uint32_t m_optionalPatternTypes = 0;
};

// A decision run's formats with their scores under one profile. Formats the profile does not score,
// or scores 0, are left out entirely: never tested, never listed. Immutable once built.
class FormatScorer {
public:
    struct Result {
        std::vector<FormatMatch> matches;  // in the order of the run's formats
        std::int64_t score = 0;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // The outcomes of the title patterns for each distinct title of one run: a search holds the
    // same title many times over (one release on several indexers, several sizes of one release),
    // and an expression's outcome depends on the title alone. Owned by the one task scoring the
    // run; the titles it is keyed by must outlive it.
    class TitleMemo {
    public:
        explicit TitleMemo(std::size_t slots) : m_slots(slots) {}
        // The outcomes kept for `title` (-1 while a pattern is untested), made on first use.
        std::int8_t* outcomes(std::string_view title);

    private:
        std::size_t m_slots;
        std::unordered_map<std::string_view, std::vector<std::int8_t>> m_byTitle;
    };

    // `formatScores` is keyed by the formats' upper-case id text, as a quality profile keeps it.
    FormatScorer(const std::vector<CustomFormatConfig>& formats,
                 const std::map<std::string, std::int64_t>& formatScores);

    Result score(const ReleaseCandidate& candidate) const;
    // The same, reusing and filling the run's memo of title outcomes.
    Result score(const ReleaseCandidate& candidate, TitleMemo& memo) const;
    // For a caller that already holds the candidate's facts.
    Result score(CandidateFacts& facts) const;
    bool empty() const noexcept { return m_formats.empty(); }
    // A memo for one run of this scorer.
    TitleMemo titleMemo() const { return TitleMemo(m_titleSlots); }

private:
    struct Scored {
        CompiledFormat format;
        std::int64_t score;
    };
    std::vector<Scored> m_formats;
    std::size_t m_titleSlots = 0;  // distinct title patterns over all formats
};

}  // namespace pellora::core
