// Feeds arbitrary bytes to the stream server's request-head parser and, for heads that parse, to the
// keep-alive rule and the byte-range interpretation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/streaming/ByteRangeSelection.hpp"
#include "core/streaming/HTTPRequest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellora::core;
    try {
        const HTTPRequest request = HTTPRequest::parse(std::span<const std::uint8_t>(data, size));
        (void)request.keepAlive();
        for (const std::int64_t length : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000}, INT64_MAX}) {
            const ByteRangeSelection selection = parseByteRange(request.header("range"), length);
            if (selection.kind == ByteRangeSelection::Kind::range &&
                !(selection.start >= 0 && selection.start < selection.end && selection.end <= length)) {
                __builtin_trap();
            }
        }
    } catch (const HTTPParseError&) {
    }
    return 0;
}
