#pragma once
// The demo indexer: answers Torznab requests ("caps", "search", "tvsearch", "movie") over a
// LoopbackHTTPServer with a fixed capabilities document and feeds of the demo releases, filtered by
// the request. It checks the API key, can hold searches back for a fixed latency (a wait on the
// clock, so other requests queue behind it without blocking a thread) and logs every request's
// query, the key left out.
//
// The handler runs on the server's strand; `requests()` may be called from any thread. Start and
// stop through `server()`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "base/Date.hpp"
#include "base/async/Clock.hpp"
#include "engine/demo/DemoRelease.hpp"
#include "engine/demo/LoopbackHTTPServer.hpp"

namespace pellora::engine {

class TorznabFixtureServer {
public:
    // Called once per search, on the server's strand.
    using ReleaseProvider = std::function<std::vector<DemoRelease>()>;
    using Query = std::map<std::string, std::string>;

    struct Configuration {
        std::string apiKey;  // compared exactly; never logged
        std::int64_t seriesTVDBID = 0;
        std::int64_t movieTMDBID = 0;
        ReleaseProvider releases;
        double latency = 0;                  // seconds before a search is answered
        std::shared_ptr<base::Clock> clock;  // the latency's clock; none: the steady clock
    };

    TorznabFixtureServer(asio::any_io_executor executor, Configuration configuration);

    const std::shared_ptr<LoopbackHTTPServer>& server() const noexcept { return m_server; }
    // One line per request served so far, in order: its query items but "apikey", by name.
    std::vector<std::string> requests() const;

    // The documents, byte for byte.
    static const std::string& capabilitiesDocument();
    static std::string errorDocument(std::string_view code, std::string_view description);
    static std::string feed(const std::vector<DemoRelease>& releases, base::Date now);
    // The releases a search with function `function` ("search", "tvsearch", "movie") and `query`
    // returns, in their order.
    static std::vector<DemoRelease> filter(std::vector<DemoRelease> releases, std::string_view function,
                                           const Query& query, std::int64_t seriesTVDBID, std::int64_t movieTMDBID);
    static std::string logLine(const Query& query);

private:
    struct State;

    std::shared_ptr<State> m_state;
    std::shared_ptr<LoopbackHTTPServer> m_server;
};

}  // namespace pellora::engine
