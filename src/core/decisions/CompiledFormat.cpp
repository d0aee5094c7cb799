/*
 * Compiles custom formats into quick tests and scores release candidates with them. Each
 * specification's text is normalized once into a bit mask, number, string or pattern matcher;
 * CompiledFormat then combines the single verdicts, running title and group patterns last.
 * FormatScorer keeps the formats that carry a score, tests them all against one CandidateFacts and
 * adds up the scores of those that match. A TitleMemo passed to score() carries title pattern
 * outcomes from one candidate to the next with the same title.
 */
#include "core/decisions/CompiledFormat.hpp"

#include <unordered_map>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::core {
namespace {

// Keys must be in the form normalizeToken produces before the lookup: lower case, no punctuation,
// "+" written as "plus". The lookup happens once and is not repeated on its result, so a target
// must be a final form and not itself a key.
const std::unordered_map<std::string_view, std::string_view>& tokenAliases() {
    static const std::unordered_map<std::string_view, std::string_view> aliases{
        {"x264", "h264"},
        {"avc", "h264"},
        {"x265", "h265"},
        {"hevc", "h265"},
        {"dv", "dolbyvision"},
        {"dovi", "dolbyvision"},
        {"hdr10p", "hdr10plus"},
        {"dd", "ac3"},
        {"ddp", "eac3"},
        {"dolbydigital", "ac3"},
        {"dolbydigitalplus", "eac3"},
        {"dtshdmasteraudio", "dtshdma"},
        {"directors", "directorscut"},
        {"4k", "2160"},
        {"uhd", "2160"},
        {"2160p", "2160"},
        {"1080p", "1080"},
        {"720p", "720"},
        {"576p", "576"},
        {"480p", "480"},
        {"bd", "bluray"},
        {"brrip", "bluray"},
        {"bdrip", "bluray"},
        {"webdlrip", "webdl"},
        {"dvdrip", "dvd"},
        {"director", "directorscut"},
    };
    return aliases;
}

// The characters of `text` that are numbers, in order ("5.1" gives "51").
std::string numberCharacters(std::string_view text) {
    std::string out;
    base::forEachScalar(text, [&](char32_t c, std::size_t begin, std::size_t end) {
        if (base::isNumber(c)) out.append(text.substr(begin, end - begin));
    });
    return out;
}

// The vocabulary's own names go through normalizeToken too, so both sides of a comparison have the
// same spelling and aliases. Each list is built once per enumeration and keeps the order of the
// names.
template <base::TextRawValued E>
const std::vector<std::string>& normalizedNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (std::string_view name : base::RawValueNames<E>::names) out.push_back(normalizeToken(name));
        return out;
    }();
    return names;
}

// Sets a bit for every value whose name matches. An unknown name leaves the mask 0, which no
// candidate satisfies, so a negated specification with such a name passes for all of them.
template <base::TextRawValued E>
std::uint64_t maskOf(std::string_view normalized) {
    std::uint64_t mask = 0;
    for (E value : casesMatching<E>(normalized)) mask |= CandidateFacts::bit(value);
    return mask;
}

using Kind = CompiledSpecification::Kind;

// Does the text work that depends on the specification alone, so that test() need not repeat it
// for each candidate.
CompiledSpecification::Check compileCheck(const FormatSpecification& spec) {
    CompiledSpecification::Check check;
    const std::string n = normalizeToken(spec.value);
    switch (spec.type) {
        case SpecificationType::releaseTitle:
        case SpecificationType::releaseGroup:
            check.kind = Kind::pattern;
            // Title and group patterns share one kind; this flag tells test() which of the two
            // texts to match.
            check.wholeValue = spec.type == SpecificationType::releaseGroup;
            check.matcher = PatternMatcher::make(spec.value, check.wholeValue);
            break;
        case SpecificationType::source:
            check.kind = Kind::source;
            // A bare "web" names no single source, so it accepts both web kinds.
            check.mask = n == "web" ? CandidateFacts::bit(Source::webDL) | CandidateFacts::bit(Source::webRip)
                                    : maskOf<Source>(n);
            break;
        case SpecificationType::resolution: {
            check.kind = Kind::resolution;
            std::string_view digits = n;
            // Common sizes lose their "p" through the aliases already; this covers the others,
            // such as "540p". Text that is no number leaves `lines` empty, and the test then
            // fails.
            if (!digits.empty() && digits.back() == 'p') digits.remove_suffix(1);
            check.lines = base::parseInt64(digits, base::SignRule::none);
            break;
        }
        case SpecificationType::videoCodec:
            check.kind = Kind::codec;
            check.mask = maskOf<VideoCodec>(n);
            break;
        case SpecificationType::hdr:
            check.kind = Kind::hdr;
            // A bare "hdr" accepts every format but SDR. SDR must stay out, because a release that
            // names no HDR format carries that bit.
            if (n == "hdr") {
                for (HDRFormat f : base::allCases<HDRFormat>())
                    if (f != HDRFormat::sdr) check.mask |= CandidateFacts::bit(f);
            } else {
                check.mask = maskOf<HDRFormat>(n);
            }
            break;
        case SpecificationType::audioCodec:
            check.kind = Kind::audio;
            check.mask = maskOf<AudioCodec>(n);
            break;
        case SpecificationType::audioChannels:
            check.kind = Kind::channels;
            // Only the number characters are compared, so separators do not matter. A value
            // without any leaves the text empty, which test() rejects.
            check.text = numberCharacters(spec.value);
            break;
        case SpecificationType::language:
            check.kind = Kind::language;
            check.mask = maskOf<Language>(n);
            break;
        case SpecificationType::edition:
            check.kind = Kind::edition;
            check.mask = maskOf<Edition>(n);
            break;
        case SpecificationType::streamingService:
            check.kind = Kind::service;
            // Service names are compared with case ignored but not normalized, so spaces and
            // punctuation count.
            check.text = base::toUpper(spec.value);
            break;
        case SpecificationType::indexerFlag:
            check.kind = Kind::indexerFlag;
            check.text = n;
            break;
        case SpecificationType::releaseFlag:
            check.kind = Kind::flag;
            check.mask = maskOf<ReleaseFlag>(n);
            break;
        case SpecificationType::size:
            check.kind = Kind::size;
            check.lower = spec.min;
            check.upper = spec.max;
            break;
    }
    return check;
}

// The flag arrives normalized, so "Half-Leech" reads "halfleech". A factor the indexer did not
// report fails the test, as does an unknown flag. A download factor of 0 is freeleech and not
// halfleech; 0.5 is halfleech.
bool indexerFlagPasses(std::string_view flag, const IndexerRelease& release) {
    const auto& down = release.downloadVolumeFactor;
    if (flag == "freeleech") return down && *down == 0;
    if (flag == "halfleech") return down && *down > 0 && *down < 1;
    if (flag == "doubleupload") return release.uploadVolumeFactor && *release.uploadVolumeFactor >= 2;
    return false;
}

}  // namespace

// Reduces a spelling to its comparison key: lower case, letters and numbers only, then one alias
// lookup. "X.265" becomes "x265" and then "h265".
std::string normalizeToken(std::string_view text) {
    const std::string lower = base::toLower(text);
    std::string out;
    out.reserve(lower.size());
    base::forEachScalar(lower, [&](char32_t c, std::size_t begin, std::size_t end) {
        if (c == U'+') {
            // Dropping the plus like other symbols would turn "HDR10+" into "hdr10", a different
            // format.
            out += "plus";
        } else if (base::isLetterOrNumber(c)) {
            out.append(lower, begin, end - begin);
        }
    });
    const auto& aliases = tokenAliases();
    if (auto it = aliases.find(out); it != aliases.end()) return std::string(it->second);
    return out;
}

template <base::TextRawValued E>
std::vector<E> casesMatching(std::string_view normalized) {
    std::vector<E> cases;
    const auto& names = normalizedNames<E>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The cast needs enumerators numbered from zero without gaps, in the order of
        // RawValueNames.
        if (names[i] == normalized) cases.push_back(static_cast<E>(i));
    }
    return cases;
}

// The template's body is in this source file, so other sources can link only against the types
// instantiated here. A new vocabulary used elsewhere needs its own line.
template std::vector<Source> casesMatching<Source>(std::string_view);
template std::vector<VideoCodec> casesMatching<VideoCodec>(std::string_view);
template std::vector<HDRFormat> casesMatching<HDRFormat>(std::string_view);
template std::vector<AudioCodec> casesMatching<AudioCodec>(std::string_view);
template std::vector<Language> casesMatching<Language>(std::string_view);
template std::vector<Edition> casesMatching<Edition>(std::string_view);
template std::vector<ReleaseFlag> casesMatching<ReleaseFlag>(std::string_view);

CompiledSpecification::CompiledSpecification(const FormatSpecification& spec)
    : typeIndex(static_cast<int>(spec.type)), check(compileCheck(spec)), negate(spec.negate), required(spec.required) {}

// Gives the plain verdict; CompiledFormat::matches applies `negate`. A property the candidate
// lacks counts as false, so a negated test passes when, say, the size is unknown.
bool CompiledSpecification::test(CandidateFacts& facts) const {
    const ParsedRelease& parsed = facts.candidate.parsed;
    switch (check.kind) {
        case Kind::pattern:
            if (!check.wholeValue) {
                std::int8_t* known = titleSlot >= 0 && facts.titleOutcomes ? &facts.titleOutcomes[titleSlot] : nullptr;
                // A slot holds -1 until its pattern has been tested on this title, then 0 or 1.
                // Without a slot or a memo the pattern is simply run.
                if (known && *known >= 0) return *known != 0;
                const std::string& bytes = facts.titleBytes();
                // A literal is matched on the bytes alone, which spares the UTF-16 copy that
                // regular expressions need.
                const bool found = check.matcher->isLiteral()
                                       ? check.matcher->matches(bytes, std::string_view(parsed.input))
                                       : check.matcher->matches(bytes, facts.titleUtf16());
                if (known) *known = found ? 1 : 0;
                return found;
            }
            return parsed.releaseGroup &&
                   check.matcher->matches(base::toLower(*parsed.releaseGroup), *parsed.releaseGroup);
        case Kind::source:
            return (check.mask & facts.source) != 0;
        case Kind::codec:
            return (check.mask & facts.codec) != 0;
        case Kind::audio:
            return (check.mask & facts.audio) != 0;
        case Kind::language:
            return (check.mask & facts.language) != 0;
        case Kind::edition:
            return (check.mask & facts.edition) != 0;
        case Kind::flag:
            return (check.mask & facts.flags) != 0;
        case Kind::hdr:
            return (check.mask & facts.hdr) != 0;
        case Kind::resolution:
            return check.lines && parsed.resolution && rawValue(*parsed.resolution) == *check.lines;
        case Kind::channels:
            return !check.text.empty() && parsed.audioChannels && numberCharacters(*parsed.audioChannels) == check.text;
        case Kind::service:
            return parsed.streamingService && base::toUpper(*parsed.streamingService) == check.text;
        case Kind::indexerFlag:
            return indexerFlagPasses(check.text, facts.candidate.release);
        case Kind::size: {
            const auto& size = facts.candidate.release.size;
            if (!size) return false;
            // The bounds are in GiB and both inclusive: 5368709120 bytes make exactly 5.0, which
            // passes a minimum or a maximum of 5. A bound that is not set does not restrict.
            const double gib = static_cast<double>(*size) / 1073741824.0;
            return (!check.lower || gib >= *check.lower) && (!check.upper || gib <= *check.upper);
        }
    }
    return false;
}

// Besides compiling the specifications, records which types have optional ones, and which of those
// include an optional pattern. Each type takes one bit of a 32-bit mask, so its position must stay
// below 32.
CompiledFormat::CompiledFormat(const CustomFormatConfig& format) : id(format.id), name(format.name) {
    specs.reserve(format.specifications.size());
    for (const FormatSpecification& spec : format.specifications) {
        specs.emplace_back(spec);
        const std::uint32_t typeBit = std::uint32_t{1} << static_cast<unsigned>(spec.type);
        if (!spec.required) {
            optionalMask |= typeBit;
            if (specs.back().check.kind == Kind::pattern) m_optionalPatternTypes |= typeBit;
        }
    }
    // The first pass collects the indexes of the non-pattern tests, the second those of the
    // patterns, each in configured order. matches() relies on this split for its early exit.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if ((specs[i].check.kind == Kind::pattern) == (pass == 1))
                m_cheapFirst.push_back(static_cast<std::uint16_t>(i));
        }
    }
}

// Every required specification must pass, and each type with optional ones needs at least one of
// them to pass. So optional tests of one type are alternatives, while different types must all be
// met. With optionalMask 101 and satisfied 001 in binary, 100 is left over and the format fails. A
// format without specifications matches nothing.
bool CompiledFormat::matches(CandidateFacts& facts) const {
    if (specs.empty()) return false;
    std::uint32_t satisfied = 0;
    bool patternsStarted = false;
    for (std::uint16_t index : m_cheapFirst) {
        const CompiledSpecification& spec = specs[index];
        const std::uint32_t typeBit = std::uint32_t{1} << static_cast<unsigned>(spec.typeIndex);
        // For optionalMask 11, pattern types 01 and nothing satisfied, bit 10 remains and no
        // pattern can set it, so the title is never searched.
        if (spec.check.kind == Kind::pattern && !patternsStarted) {
            patternsStarted = true;
            // A type that only cheap tests could satisfy is settled by now.
            if ((optionalMask & ~satisfied & ~m_optionalPatternTypes) != 0) return false;
        }
        // An optional test of a type already satisfied cannot change the verdict.
        if (!spec.required && (satisfied & typeBit) != 0) continue;
        const bool verdict = spec.test(facts) != spec.negate;
        if (spec.required) {
            if (!verdict) return false;
        } else if (verdict) {
            satisfied |= typeBit;
        }
    }
    return (optionalMask & ~satisfied) == 0;
}

// Compiles the format afresh on each call; FormatScorer compiles once and suits many candidates
// better.
bool CustomFormatConfig::matches(const ReleaseCandidate& candidate) const {
    CandidateFacts facts(candidate);
    return CompiledFormat(*this).matches(facts);
}

FormatScorer::FormatScorer(const std::vector<CustomFormatConfig>& formats,
                           const std::map<std::string, std::int64_t>& formatScores) {
    for (const CustomFormatConfig& format : formats) {
        // Scores are looked up by the id's upper-case text, so keys in another case are not found.
        // A format with no score or a score of 0 is dropped here and so never appears among the
        // matches either.
        const auto it = formatScores.find(format.id.upperText());
        if (it == formatScores.end() || it->second == 0) continue;
        m_formats.push_back(Scored{CompiledFormat(format), it->second});
    }
    // Matchers are shared per distinct pattern, so one slot serves every format that uses it.
    std::unordered_map<const PatternMatcher*, int> slots;
    for (Scored& scored : m_formats) {
        for (CompiledSpecification& spec : scored.format.specs) {
            if (spec.check.kind != Kind::pattern || spec.check.wholeValue || !spec.check.matcher) continue;
            // The argument slots.size() is evaluated before the insertion, so a new matcher gets
            // the next free number (0, 1, 2) and a known one keeps its own.
            spec.titleSlot = slots.try_emplace(spec.check.matcher.get(), static_cast<int>(slots.size())).first->second;
        }
    }
    m_titleSlots = slots.size();
}

std::int8_t* FormatScorer::TitleMemo::outcomes(std::string_view title) {
    auto [it, added] = m_byTitle.try_emplace(title);
    // Only a new title is filled with -1; a known one keeps the outcomes earlier candidates left.
    if (added) it->second.assign(m_slots, std::int8_t{-1});
    return it->second.data();
}

FormatScorer::Result FormatScorer::score(const ReleaseCandidate& candidate) const {
    if (m_formats.empty()) return {};
    CandidateFacts facts(candidate);
    return score(facts);
}

FormatScorer::Result FormatScorer::score(const ReleaseCandidate& candidate, TitleMemo& memo) const {
    if (m_formats.empty()) return {};
    CandidateFacts facts(candidate);
    // Slot numbers belong to this scorer, so the memo must be one made for it; another scorer's
    // memo would mix up the patterns.
    if (m_titleSlots > 0) facts.titleOutcomes = memo.outcomes(candidate.parsed.input);
    return score(facts);
}

// Formats share one facts object, so the title forms are computed at most once per candidate.
// Negative scores lower the total, and matches keep the order of the formats given to the
// constructor.
FormatScorer::Result FormatScorer::score(CandidateFacts& facts) const {
    Result result;
    for (const Scored& scored : m_formats) {
        if (!scored.format.matches(facts)) continue;
        result.matches.push_back(FormatMatch{scored.format.id, scored.format.name, scored.score});
        result.score += scored.score;
    }
    return result;
}

}  // namespace pellora::core
