/*
 * Makes a candidate by parsing its release title, and condenses that parse into CandidateFacts:
 * bit masks filled at construction, and two text forms of the title built on first request and
 * then kept.
 */
#include "core/decisions/ReleaseCandidate.hpp"

#include "base/HashCombine.hpp"
#include "base/text/Text.hpp"
#include "core/decisions/CandidateFacts.hpp"
#include "core/decisions/PatternMatcher.hpp"
#include "core/release/ReleaseParser.hpp"

namespace pellora::core {

// The parameter has been moved from by the time the body runs, so the parse reads the member.
ReleaseCandidate::ReleaseCandidate(IndexerRelease r) : release(std::move(r)) {
    parsed = ReleaseParser::parse(release.title);
}

CandidateFacts::CandidateFacts(const ReleaseCandidate& c) : candidate(c) {
    const ParsedRelease& p = candidate.parsed;
    if (p.source) source = bit(*p.source);
    if (p.videoCodec) codec = bit(*p.videoCodec);
    for (HDRFormat f : p.hdr) hdr |= bit(f);
    // A name without any HDR tag counts as SDR, not as unknown.
    if (p.hdr.empty()) hdr = bit(HDRFormat::sdr);
    for (AudioCodec a : p.audioCodecs) audio |= bit(a);
    for (Language l : p.languages) language |= bit(l);
    for (Edition e : p.editions) edition |= bit(e);
    p.flags.forEach([this](ReleaseFlag f) { flags |= bit(f); });
    // A version of 2 or higher counts as a proper even when the name carries no such flag.
    if (p.version >= 2) flags |= bit(ReleaseFlag::proper);
}

const std::string& CandidateFacts::titleBytes() {
    if (!bytes) bytes = base::toLower(candidate.parsed.input);
    return *bytes;
}

// Hands over the input without lower-casing it first, unlike titleBytes().
const std::u16string& CandidateFacts::titleUtf16() {
    if (!m_utf16) m_utf16 = PatternMatcher::utf16(candidate.parsed.input);
    return *m_utf16;
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::ReleaseCandidate>::operator()(
    const pellora::core::ReleaseCandidate& c) const noexcept {
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, c.release);
    pellora::base::hashCombine(seed, c.parsed);
    return seed;
}
