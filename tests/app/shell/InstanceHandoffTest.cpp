// One Pellora per profile, in one process: the socket's name for a profile, the arguments a later
// launch sends (its `--play` file made absolute), the hand-over to a listening program, a message
// that breaks the rules, and a claim on a profile whose lock is held.
#include "app/shell/InstanceHandoff.hpp"

#include <cstring>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/TempDir.hpp"

namespace pellora::app {
namespace {

using namespace std::chrono_literals;

TEST(InstanceHandoff, EachProfileHasItsOwnSocket) {
    const test::TempDir dir;
    const auto runtime = std::optional(dir / "run");
    const auto first = handoffSocketPath(dir / "a" / "Pellora", runtime);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_path(), dir / "run");
    EXPECT_TRUE(first->filename().string().starts_with("pellora-"));
    EXPECT_EQ(handoffSocketPath(dir / "a" / "Pellora", runtime), first);
    EXPECT_NE(handoffSocketPath(dir / "b" / "Pellora", runtime), first);
    EXPECT_EQ(handoffSocketPath(dir / "a" / "Pellora", std::nullopt), dir / "a" / "Pellora" / "pellora.socket");
    EXPECT_EQ(handoffSocketPath(dir / "a" / "Pellora", dir / std::string(100, 'r')),
              dir / "a" / "Pellora" / "pellora.socket")
        << "a runtime folder too deep for a socket's name";
    EXPECT_FALSE(handoffSocketPath(dir / std::string(120, 'x'), std::nullopt)) << "longer than a socket's name";
}

TEST(InstanceHandoff, APlayedFileIsNamedFromTheLaunchsFolder) {
    const auto here = std::filesystem::current_path();
    EXPECT_EQ(handoffArguments({"-demoSwarm", "true", "--play", "clips/a b.mp4"}),
              (std::vector<std::string>{"-demoSwarm", "true", "--play", (here / "clips/a b.mp4").string()}));
    EXPECT_EQ(handoffArguments({"--play=https://example.org/v.mp4"}),
              (std::vector<std::string>{"--play", "https://example.org/v.mp4"}));
    EXPECT_EQ(handoffArguments({"-initialScreen", "search"}), (std::vector<std::string>{"-initialScreen", "search"}));
}

struct Listening {
    test::TempDir dir;
    std::filesystem::path socket = dir / "pellora.socket";
    InstanceListener listener;
    Listening() { EXPECT_TRUE(listener.listen(socket)); }
};

TEST(InstanceHandoff, TheRunningProgramTakesALaunchsArguments) {
    Listening running;
    QSignalSpy received(&running.listener, &InstanceListener::argumentsReceived);
    const std::vector<std::string> arguments{"--play", "/srv/a.mkv", "", "-initialScreen", "search"};
    auto handed = std::async(std::launch::async, [&] { return handArgumentsOver(running.socket, arguments, 10s); });
    ASSERT_TRUE(test::pumpUntil([&] { return handed.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(handed.get());
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{"--play", "/srv/a.mkv", "", "-initialScreen", "search"}));

    // Once it stops listening, nobody answers.
    running.listener.close();
    EXPECT_FALSE(handArgumentsOver(running.socket, arguments, 1s));
}

// A message that claims more than the bound is cut off unanswered, and the program keeps listening.
TEST(InstanceHandoff, AnOversizedMessageIsRefused) {
    Listening running;
    QSignalSpy received(&running.listener, &InstanceListener::argumentsReceived);
    auto refused = std::async(std::launch::async, [&] {
        const base::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, running.socket.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
        const std::string header = std::to_string(InstanceListener::kMaxMessageBytes + 1) + "\n";
        ::send(fd.get(), header.data(), header.size(), MSG_NOSIGNAL);
        char answer[4];
        return ::recv(fd.get(), answer, sizeof answer, 0) <= 0;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return refused.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(refused.get());
    EXPECT_EQ(received.count(), 0);

    auto handed = std::async(std::launch::async, [&] { return handArgumentsOver(running.socket, {"x"}, 10s); });
    ASSERT_TRUE(test::pumpUntil([&] { return handed.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(handed.get());
}

// A launch on a profile whose lock is held hands its arguments over; once the holder has gone, the
// next launch holds the lock itself.
TEST(InstanceHandoff, AClaimOnAHeldProfileHandsOver) {
    Listening running;
    const auto profile = running.dir / "data" / "Pellora";
    auto held = base::ProfileLock::acquire(profile);
    ASSERT_TRUE(held);
    QSignalSpy received(&running.listener, &InstanceListener::argumentsReceived);
    auto claim = std::async(std::launch::async, [&] {
        return claimProfile(profile, running.socket, {"-initialScreen", "tv"}, 10s);
    });
    ASSERT_TRUE(test::pumpUntil([&] { return claim.wait_for(0s) == std::future_status::ready; }));
    const ProfileClaim handed = claim.get();
    EXPECT_TRUE(handed.handedOver);
    EXPECT_FALSE(handed.lock);
    EXPECT_EQ(received.count(), 1);

    held.reset();
    const ProfileClaim own = claimProfile(profile, running.socket, {}, 10s);
    EXPECT_TRUE(own.lock);
    EXPECT_FALSE(own.handedOver);
}

}  // namespace
}  // namespace pellora::app
