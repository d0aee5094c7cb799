#include "app/shell/CommandLineFetch.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScriptedHttpServer.hpp"

using pellora::app::fetchFromCommandLine;
using pellora::test::ScriptedHttpServer;

namespace {

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome fetch(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const auto status = fetchFromCommandLine(arguments, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace

TEST(CommandLineFetchTest, OnlyTheFlagAsksForAFetchAndItNeedsAnHttpAddress) {
    EXPECT_FALSE(fetch({}).status);
    EXPECT_FALSE(fetch({"-mockData", "true"}).status);
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--fetch"}, {"--fetch", "not an address"}, {"--fetch", "ftp://127.0.0.1/file"}}) {
        const auto outcome = fetch(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments.back();
        EXPECT_EQ(outcome.err, "pellora: --fetch needs an http or https address.\n");
    }
}

TEST(CommandLineFetchTest, PrintsTheAnswersStatusAndSucceedsOnlyFor2xx) {
    ScriptedHttpServer server(ScriptedHttpServer::Handler([](const std::string& head) {
        const auto path = ScriptedHttpServer::pathOf(head);
        return ScriptedHttpServer::response(path == "/ok" ? 200 : 404, "", "x");
    }));
    const auto ok = fetch({"--fetch", server.origin() + "/ok"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "HTTP 200\n");
    const auto missing = fetch({"-x", "1", "--fetch", server.origin() + "/missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "HTTP 404\n");
}

TEST(CommandLineFetchTest, AFailedRequestIsItsSentenceWithTheAddressesSecretsHidden) {
    std::uint16_t port = 0;
    {
        ScriptedHttpServer closed(ScriptedHttpServer::Handler([](const std::string&) { return std::string(); }));
        port = closed.port();
    }
    const auto outcome = fetch({"--fetch", "http://127.0.0.1:" + std::to_string(port) + "/x?apikey=hunter22"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_NE(outcome.err.find("pellora: "), std::string::npos);
    EXPECT_EQ(outcome.err.find("hunter22"), std::string::npos) << outcome.err;
}
