#pragma once
// The digest of one candidate that custom-format tests read: its vocabulary values folded into bit
// sets (bit n is the value's position in its enumeration), so a vocabulary test is one AND, and the
// lower-cased title bytes, computed on first use by a title pattern.
//
// Built once per candidate for one evaluation run and owned by the one task that built it: the title
// bytes are filled without a lock, so a facts object is never shared between threads. It refers to
// its candidate, which must outlive it.

#include <cstdint>
#include <optional>
#include <string>

#include "core/decisions/ReleaseCandidate.hpp"

namespace pellora::core {

class CandidateFacts {
public:
    explicit CandidateFacts(const ReleaseCandidate& candidate);
    CandidateFacts(ReleaseCandidate&&) = delete;
    CandidateFacts(const CandidateFacts&) = delete;
    CandidateFacts& operator=(const CandidateFacts&) = delete;

    // The bit of one vocabulary value; positions of 64 or more give no bit.
    template <class E>
    static constexpr std::uint64_t bit(E value) {
        const auto position = static_cast<unsigned>(value);
        return position < 64 ? (std::uint64_t{1} << position) : 0;
    }

    // The lower-cased title's UTF-8 bytes, computed on the first call and kept.
    const std::string& titleBytes();
    bool hasTitleBytes() const noexcept { return bytes.has_value(); }
    // The title as parsed in UTF-16, for regular expressions; computed on the first call and kept.
    const std::u16string& titleUtf16();

    const ReleaseCandidate& candidate;
    std::uint64_t source = 0;
    std::uint64_t codec = 0;
    std::uint64_t hdr = 0;  // a release that names no HDR format counts as SDR
    std::uint64_t audio = 0;
    std::uint64_t language = 0;
    std::uint64_t edition = 0;
    std::uint64_t flags = 0;  // a second or later version also counts as proper
    std::optional<std::string> bytes;
    // Outcomes of the run's title patterns already tested on this title, shared by every candidate
    // of the run with the same title (FormatScorer::TitleMemo); none when the facts stand alone.
    std::int8_t* titleOutcomes = nullptr;

private:
    std::optional<std::u16string> m_utf16;
};

}  // namespace pellora::core
