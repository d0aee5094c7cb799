// Development tool: reads release names or file paths, one per line, on standard input and writes each
// parsed release as one JSON line. Lines holding "/" or "\" are parsed as file paths.
#include <iostream>
#include <string>

#include "core/release/ReleaseJson.hpp"
#include "core/release/ReleaseParser.hpp"

int main() {
    std::ios::sync_with_stdio(false);
    // A tied input flushes the output before every read: one write per name.
    std::cin.tie(nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool isPath = line.find_first_of("/\\") != std::string::npos;
        const auto release =
            isPath ? pellora::core::ReleaseParser::parseFileName(line) : pellora::core::ReleaseParser::parse(line);
        std::cout << pellora::base::toJsonText(release) << '\n';
    }
    return 0;
}
