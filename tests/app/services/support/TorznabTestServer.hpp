#pragma once
// A Torznab indexer on loopback for the container's tests: capabilities with the given search
// modes, an empty feed for every search, or one status for everything; it counts the searches.

#include <mutex>
#include <string>
#include <vector>

#include "support/ScriptedHttpServer.hpp"

namespace pellora::test {

class TorznabServer {
public:
    TorznabServer(std::string searching, int status = 200)
        : m_caps("<caps><searching><search available='yes' supportedParams='q'/>" + std::move(searching) +
                 "</searching></caps>"),
          m_status(status),
          m_server(
              pellora::test::ScriptedHttpServer::Handler([this](const std::string& head) { return answer(head); })) {}

    base::Url url() const { return m_server.url("/api"); }
    // The request lines of the searches (every request but the capabilities), in order.
    std::vector<std::string> searches() const {
        const std::lock_guard lock(m_mutex);
        return m_searches;
    }

private:
    std::string answer(const std::string& head) {
        const bool caps = head.find("t=caps") != std::string::npos;
        if (!caps) {
            const std::lock_guard lock(m_mutex);
            m_searches.push_back(head.substr(0, head.find("\r\n")));
        }
        const std::string body = caps ? m_caps : std::string(kFeed);
        return "HTTP/1.1 " + std::to_string(m_status) + (m_status == 200 ? " OK" : " Unauthorized") +
               "\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    static constexpr const char* kFeed =
        "<?xml version='1.0'?><rss version='2.0' xmlns:torznab='http://torznab.com/schemas/2015/feed'>"
        "<channel><title>Test</title></channel></rss>";
    std::string m_caps;
    int m_status;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_searches;
    pellora::test::ScriptedHttpServer m_server;
};

}  // namespace pellora::test
