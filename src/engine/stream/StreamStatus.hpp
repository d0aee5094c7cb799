#pragma once
// One report of a stream session's state, as the play pipeline and the player window read it, and
// why a stream that is not ready made no progress. Plain values; only `failed` is final.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

namespace pellora::engine {

enum class StallReason { noPeers, slowDownload };

// The sentence shown for a stall.
std::string_view message(StallReason reason) noexcept;

struct StreamStatus {
    // Pieces arrive but the stream is not ready: `bytesAhead` contiguous bytes from the playhead,
    // worth `secondsAhead` at the estimated media rate.
    struct Buffering {
        double secondsAhead = 0;
        std::int64_t bytesAhead = 0;
        friend bool operator==(const Buffering&, const Buffering&) = default;
    };
    struct Stalled {
        StallReason reason = StallReason::noPeers;
        friend bool operator==(const Stalled&, const Stalled&) = default;
    };
    // The stream cannot go on; `message` is the sentence to show.
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct FetchingMetadata {
        friend bool operator==(const FetchingMetadata&, const FetchingMetadata&) = default;
    };
    struct FindingPeers {
        friend bool operator==(const FindingPeers&, const FindingPeers&) = default;
    };
    struct Ready {
        friend bool operator==(const Ready&, const Ready&) = default;
    };

    // In the order of `Kind`.
    enum class Kind { buffering, stalled, failed, fetchingMetadata, findingPeers, ready };
    std::variant<Buffering, Stalled, Failed, FetchingMetadata, FindingPeers, Ready> value;

    static StreamStatus buffering(double secondsAhead, std::int64_t bytesAhead) {
        return {Buffering{secondsAhead, bytesAhead}};
    }
    static StreamStatus stalled(StallReason reason) { return {Stalled{reason}}; }
    static StreamStatus failed(std::string message) { return {Failed{std::move(message)}}; }
    static StreamStatus fetchingMetadata() { return {FetchingMetadata{}}; }
    static StreamStatus findingPeers() { return {FindingPeers{}}; }
    static StreamStatus ready() { return {Ready{}}; }

    Kind kind() const noexcept { return static_cast<Kind>(value.index()); }
    bool is(Kind k) const noexcept { return kind() == k; }
    bool isTerminal() const noexcept { return kind() == Kind::failed; }
    bool isReady() const noexcept { return kind() == Kind::ready; }
    // The payload of one case, or null when the status is another case.
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    // Cases and payloads equal; a `secondsAhead` that is not a number equals nothing.
    friend bool operator==(const StreamStatus&, const StreamStatus&) = default;
};

// For test output and logs: "buffering(1.5 s, 10 bytes)", "failed(...)" and so on.
std::string describe(const StreamStatus& status);
std::ostream& operator<<(std::ostream& out, const StreamStatus& status);

}  // namespace pellora::engine
