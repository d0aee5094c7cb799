/*
 * Turns stream states into text: a full sentence for a stall, and a compact form of any status
 * that `operator<<` reuses.
 */
#include "engine/stream/StreamStatus.hpp"

#include <ostream>

#include <fmt/format.h>

namespace pellora::engine {

std::string_view message(StallReason reason) noexcept {
    switch (reason) {
        case StallReason::noPeers:
            return "Can't find anyone sharing this release right now.";
        case StallReason::slowDownload:
            return "The download is too slow to keep up. It may start again on its own.";
    }
    // Reached only by a value outside the enumerators. With no `default` in the switch, compilers
    // that check enum switches can point out a reason added later.
    return {};
}

std::string describe(const StreamStatus& status) {
    switch (status.kind()) {
        case StreamStatus::Kind::buffering: {
            // Dereferenced unchecked because `kind()` is the variant's own index, so the case and
            // the payload cannot disagree.
            const auto& b = *status.as<StreamStatus::Buffering>();
            return fmt::format("buffering({} s, {} bytes)", b.secondsAhead, b.bytesAhead);
        }
        case StreamStatus::Kind::stalled:
            return status.as<StreamStatus::Stalled>()->reason == StallReason::noPeers ? "stalled(noPeers)"
                                                                                      : "stalled(slowDownload)";
        case StreamStatus::Kind::failed:
            return fmt::format("failed({})", status.as<StreamStatus::Failed>()->message);
        case StreamStatus::Kind::fetchingMetadata:
            return "fetchingMetadata";
        case StreamStatus::Kind::findingPeers:
            return "findingPeers";
        case StreamStatus::Kind::ready:
            return "ready";
    }
    // A variant left without a value by an exception matches no case and gives an empty string.
    return {};
}

std::ostream& operator<<(std::ostream& out, const StreamStatus& status) { return out << describe(status); }

}  // namespace pellora::engine
