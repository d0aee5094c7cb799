// Development tool: reads release names or file paths, one per line, on standard input and writes each
// parsed release as one JSON line. Lines holding "/" or "\" are parsed as file paths.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/release/ReleaseJson.hpp"
#include "core/release/ReleaseParser.hpp"

namespace {

constexpr std::size_t kBlock = 1 << 16;

bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

int main() {
    // Whole blocks in and out: the parse, not the stream machinery, is what a run should cost.
    std::string input;
    std::string output;
    output.reserve(2 * kBlock);
    const auto parseLine = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // One pass over the line: find_first_of searches the set once per byte.
        const bool isPath = std::any_of(line.begin(), line.end(), [](char c) { return c == '/' || c == '\\'; });
        const auto release =
            isPath ? pellora::core::ReleaseParser::parseFileName(line) : pellora::core::ReleaseParser::parse(line);
        pellora::core::appendJsonText(output, release);
        output += '\n';
    };
    char block[kBlock];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        input.append(block, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end = input.find('\n'); end != std::string::npos; end = input.find('\n', start)) {
            parseLine(std::string_view(input).substr(start, end - start));
            start = end + 1;
        }
        input.erase(0, start);
        if (output.size() >= kBlock) {
            if (!writeAll(output)) return 1;
            output.clear();
        }
    }
    if (!input.empty()) parseLine(input);
    return writeAll(output) ? 0 : 1;
}
