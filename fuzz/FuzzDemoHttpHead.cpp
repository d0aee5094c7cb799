// The demo indexer reads request heads from any local process: any bytes must parse without reading
// outside the head, and a parsed request's query must filter the demo releases without failing.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/demo/LoopbackHTTPServer.hpp"
#include "engine/demo/TorznabFixtureServer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pellora::engine::DemoRelease;
    using pellora::engine::LoopbackHTTPServer;
    using pellora::engine::TorznabFixtureServer;
    const auto request = LoopbackHTTPServer::parseHead(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!request) return 0;
    if (request->method.empty() || request->path.empty()) std::abort();
    const std::vector<DemoRelease> releases = {
        {.kind = DemoRelease::Kind::tv, .title = "Pellora.Test.Pattern.S01E01", .season = 1, .episode = 1},
        {.kind = DemoRelease::Kind::tv, .title = "Pellora.Test.Pattern.S01", .season = 1},
        {.kind = DemoRelease::Kind::movie, .title = "Pellora.Demo.Reel.2026"},
    };
    for (const char* function : {"search", "tvsearch", "movie"}) {
        const auto found = TorznabFixtureServer::filter(releases, function, request->query, 99000001, 99000002);
        if (found.size() > releases.size()) std::abort();
    }
    (void)TorznabFixtureServer::logLine(request->query);
    return 0;
}
