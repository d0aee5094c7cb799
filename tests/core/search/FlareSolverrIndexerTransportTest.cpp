#include "core/search/FlareSolverrIndexerTransport.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <nlohmann/json.hpp>

#include "core/indexers/IndexerError.hpp"
#include "core/search/URLSessionIndexerTransport.hpp"
#include "support/ScriptedHttpServer.hpp"

namespace pellora::core {
namespace {

using asio::ip::tcp;
using pellora::test::awaitClose;
using pellora::test::ScriptedHttpServer;
using pellora::test::writeText;

struct Outcome {
    std::optional<IndexerHTTPResponse> response;
    std::exception_ptr failure;

    IndexerError error() const {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const IndexerError& e) {
            return e;
        } catch (...) {
            ADD_FAILURE() << "not an indexer error";
        }
        ADD_FAILURE() << "expected a failure";
        return IndexerError::cancelled();
    }
};

Outcome sendBlocking(IndexerTransport& transport, IndexerHTTPRequest request) {
    asio::io_context context;
    Outcome outcome;
    auto guard = asio::make_work_guard(context);
    asio::co_spawn(context, transport.send(std::move(request)),
                   [&](std::exception_ptr failure, IndexerHTTPResponse response) {
                       if (failure) {
                           outcome.failure = failure;
                       } else {
                           outcome.response = std::move(response);
                       }
                       guard.reset();
                   });
    context.run();
    return outcome;
}

// Keeps every request it is given and answers 200 "direct".
class RecordingTransport final : public IndexerTransport {
public:
    asio::awaitable<IndexerHTTPResponse> send(IndexerHTTPRequest request) override {
        sent.push_back(request);
        co_return IndexerHTTPResponse{.statusCode = 200, .headers = {{"X-Direct", "1"}}, .body = "direct"};
    }
    std::vector<IndexerHTTPRequest> sent;
};

IndexerHTTPRequest indexerRequest(std::optional<std::string> solver, double timeout = 20) {
    IndexerHTTPRequest request;
    request.url = *base::Url::parse("https://tracker.test/api?t=search&q=dune&apikey=KEY123");
    request.timeout = timeout;
    request.headers = {{"X-Api-Key", "KEY123"}};
    request.flareSolverrURL = solver ? base::Url::parse(*solver) : std::nullopt;
    request.maxResponseBytes = 1000;
    return request;
}

TEST(FlareSolverrIndexerTransport, EndpointsOfSolverAddresses) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"http://solver:8191", "http://solver:8191/v1"},
        {"http://solver:8191/", "http://solver:8191/v1"},
        {"http://solver:8191/v1", "http://solver:8191/v1"},
        {"http://solver:8191/v1/", "http://solver:8191/v1"},
        {"http://solver/solver", "http://solver/solver/v1"},
        {"http://solver/solver/v1/", "http://solver/solver/v1"},
        {"http://solver/xv1", "http://solver/xv1/v1"},
        {"HTTPS://user@Solver.Example:443//a//", "HTTPS://user@Solver.Example:443/a/v1"},
    };
    for (const auto& [address, endpoint] : rows) {
        EXPECT_EQ(FlareSolverrIndexerTransport::endpoint(*base::Url::parse(address)).toString(), endpoint) << address;
    }

    const std::string scheme = "Enter a valid FlareSolverr HTTP or HTTPS address.";
    const std::string query = "The FlareSolverr address must not include a query or fragment.";
    const std::vector<std::pair<std::string, std::string>> refused{
        {"ftp://solver/", scheme},    {"http:///v1", scheme},        {"solver:8191", scheme},       {"/v1", scheme},
        {"http://solver/v1?", query}, {"http://solver/?a=1", query}, {"http://solver/#top", query},
    };
    for (const auto& [address, message] : refused) {
        try {
            FlareSolverrIndexerTransport::endpoint(*base::Url::parse(address));
            ADD_FAILURE() << address << " was accepted";
        } catch (const IndexerError& error) {
            EXPECT_EQ(error, IndexerError::invalidConfiguration(message)) << address;
        }
    }
}

TEST(FlareSolverrIndexerTransport, RequestsWithoutASolverPassThroughUnchanged) {
    auto base = std::make_shared<RecordingTransport>();
    FlareSolverrIndexerTransport transport(base);
    IndexerHTTPRequest request = indexerRequest(std::nullopt);
    request.method = "POST";
    request.body = "payload";
    const Outcome outcome = sendBlocking(transport, request);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->body, "direct");
    EXPECT_EQ(outcome.response->header("x-direct"), "1");
    ASSERT_EQ(base->sent.size(), 1u);
    EXPECT_EQ(base->sent[0], request);
    EXPECT_EQ(transport.challengeTimeoutMilliseconds(), 60000);
}

TEST(FlareSolverrIndexerTransport, SolverRequestsWaitAtLeastNinetySeconds) {
    auto base = std::make_shared<RecordingTransport>();
    FlareSolverrIndexerTransport transport(base);
    for (const auto& [given, expected] : {std::pair{20.0, 90.0}, {120.0, 120.0}}) {
        sendBlocking(transport, indexerRequest("http://solver:8191", given));
        ASSERT_FALSE(base->sent.empty());
        EXPECT_EQ(base->sent.back().timeout, expected) << given;
        EXPECT_FALSE(base->sent.back().flareSolverrURL);
    }
    // A bad solver address fails before anything is sent.
    const std::size_t sentBefore = base->sent.size();
    EXPECT_EQ(sendBlocking(transport, indexerRequest("ftp://solver")).error().kind(),
              IndexerError::Kind::invalidConfiguration);
    EXPECT_EQ(base->sent.size(), sentBefore);
}

// A FlareSolverr stand-in on loopback: keeps each command it receives and answers with the reply
// the test set.
struct FakeSolver {
    std::mutex mutex;
    std::vector<std::string> heads;
    std::vector<std::string> bodies;
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    std::string replyBody;

    ScriptedHttpServer server{[this](tcp::socket& socket, const std::string& received) -> asio::awaitable<void> {
        const std::size_t headEnd = received.find("\r\n\r\n") + 4;
        std::string body = received.substr(headEnd);
        const auto lengthAt = received.find("Content-Length: ");
        const std::size_t length = lengthAt == std::string::npos ? 0 : std::stoul(received.substr(lengthAt + 16));
        if (body.size() < length) {
            std::string rest(length - body.size(), '\0');
            co_await asio::async_read(socket, asio::buffer(rest), asio::use_awaitable);
            body += rest;
        }
        std::string text;
        {
            std::lock_guard lock(mutex);
            heads.push_back(received.substr(0, headEnd));
            bodies.push_back(body);
            text = reply + "Content-Length: " + std::to_string(replyBody.size()) + "\r\nConnection: close\r\n\r\n" +
                   replyBody;
        }
        co_await writeText(socket, text);
        socket.shutdown(tcp::socket::shutdown_send);
        co_await awaitClose(socket);
    }};

    void answer(std::string statusLine, std::string body) {
        std::lock_guard lock(mutex);
        reply = std::move(statusLine) + "\r\nContent-Type: application/json\r\n";
        replyBody = std::move(body);
    }
    std::string address() const { return server.url("/solver/").toString(); }
};

TEST(FlareSolverrIndexerTransport, PostsTheCommandAndReturnsTheSolvedPage) {
    FakeSolver solver;
    solver.answer("HTTP/1.1 200 OK",
                  R"({"status":"ok","message":"","solution":{"url":"https://tracker.test/api","status":403,)"
                  R"("headers":{"retry-after":"5"},"response":"<html>Forbidden \u00e9</html>","cookies":[]}})");
    FlareSolverrIndexerTransport transport(std::make_shared<URLSessionIndexerTransport>("Pellora"));
    const Outcome outcome = sendBlocking(transport, indexerRequest(solver.address()));
    ASSERT_TRUE(outcome.response) << (outcome.failure ? outcome.error().technicalDetail() : "");
    EXPECT_EQ(outcome.response->statusCode, 403);
    EXPECT_EQ(outcome.response->body, "<html>Forbidden \xC3\xA9</html>");
    EXPECT_TRUE(outcome.response->headers.empty());

    std::lock_guard lock(solver.mutex);
    ASSERT_EQ(solver.heads.size(), 1u);
    EXPECT_TRUE(solver.heads[0].starts_with("POST /solver/v1 HTTP/1.1\r\n")) << solver.heads[0];
    EXPECT_NE(solver.heads[0].find("Content-Type: application/json\r\n"), std::string::npos) << solver.heads[0];
    EXPECT_NE(solver.heads[0].find("Accept: application/json\r\n"), std::string::npos) << solver.heads[0];
    // The indexer's own headers stay behind; the address travels whole, key included.
    EXPECT_EQ(solver.heads[0].find("X-Api-Key"), std::string::npos) << solver.heads[0];
    EXPECT_EQ(nlohmann::json::parse(solver.bodies[0]),
              (nlohmann::json{{"cmd", "request.get"},
                              {"url", "https://tracker.test/api?t=search&q=dune&apikey=KEY123"},
                              {"maxTimeout", 60000}}));
}

TEST(FlareSolverrIndexerTransport, MapsSolverFailures) {
    struct Row {
        std::string statusLine;
        std::string body;
        IndexerError expected;
    };
    const Row rows[] = {
        {"HTTP/1.1 500 Internal Server Error", "{}", IndexerError::serverError(500)},
        {"HTTP/1.1 401 Unauthorized", "{}", IndexerError::authenticationFailed("HTTP 401")},
        {"HTTP/1.1 429 Too Many Requests", "{}", IndexerError::rateLimited(std::nullopt)},
        {"HTTP/1.1 404 Not Found", "{}", IndexerError::httpStatus(404)},
        {"HTTP/1.1 200 OK", R"({"status":"error","message":"Timeout"})", IndexerError::challengeSolverFailed()},
        {"HTTP/1.1 200 OK", R"({"status":"OK","solution":{"status":200,"response":"x"}})",
         IndexerError::challengeSolverFailed()},
        {"HTTP/1.1 200 OK", R"({"status":"ok","solution":{"status":"200","response":"x"}})",
         IndexerError::challengeSolverFailed()},
        {"HTTP/1.1 200 OK", R"({"status":"ok","solution":{"status":200}})", IndexerError::challengeSolverFailed()},
        {"HTTP/1.1 200 OK", R"({"status":"ok","solution":{"status":200.5,"response":"x"}})",
         IndexerError::challengeSolverFailed()},
        {"HTTP/1.1 200 OK", R"({"status":"ok"})", IndexerError::challengeSolverFailed()},
        {"HTTP/1.1 200 OK", "<html>not json</html>", IndexerError::challengeSolverFailed()},
        {"HTTP/1.1 200 OK",
         R"({"status":"ok","solution":{"status":200,"response":")" + std::string(1001, 'x') + R"("}})",
         IndexerError::responseTooLarge()},
    };
    FakeSolver solver;
    FlareSolverrIndexerTransport transport(std::make_shared<URLSessionIndexerTransport>("Pellora"));
    for (const Row& row : rows) {
        solver.answer(row.statusLine, row.body);
        const Outcome outcome = sendBlocking(transport, indexerRequest(solver.address()));
        EXPECT_EQ(outcome.error(), row.expected) << row.statusLine << " " << row.body.substr(0, 80);
    }
    // A whole number written with a fraction part still counts as one.
    solver.answer("HTTP/1.1 200 OK", R"({"status":"ok","solution":{"status":200.0,"response":"page"}})");
    const Outcome whole = sendBlocking(transport, indexerRequest(solver.address()));
    ASSERT_TRUE(whole.response);
    EXPECT_EQ(whole.response->statusCode, 200);
    EXPECT_EQ(whole.response->body, "page");
}

}  // namespace
}  // namespace pellora::core
