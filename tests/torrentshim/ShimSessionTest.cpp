/*
 * Checks the session-level calls of the C interface: creation, the listening event, typed
 * settings, the library version, null handles and shutdown. Calls that refuse their input are
 * judged by the returned code or null handle at once, while the listening and shutdown tests go
 * through the recorder, because those events arrive asynchronously. Error texts belong to the
 * caller and are released with pl_free.
 */
#include <atomic>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TempDir.hpp"
#include "torrentshim/ShimHarness.hpp"
#include "torrentshim/TorrentShim.h"

namespace pellora::test {
namespace {

void ignoreEvent(void*, const pl_event*) {}

// Either a missing callback or a missing configuration is enough for refusal, with the same text.
// The last call also leaves out the error pointer, which is optional: the null result alone
// reports the failure.
TEST(ShimSession, CreateRejectsMissingConfigurationOrCallback) {
    pl_session_config config{};
    char* error = nullptr;
    EXPECT_EQ(pl_session_create(&config, nullptr, nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "invalid session configuration");
    pl_free(error);

    error = nullptr;
    EXPECT_EQ(pl_session_create(nullptr, &ignoreEvent, nullptr, &error), nullptr);
    EXPECT_STREQ(error, "invalid session configuration");
    pl_free(error);

    EXPECT_EQ(pl_session_create(&config, nullptr, nullptr, nullptr), nullptr);
}

TEST(ShimSession, ListeningEventCarriesPortAndAddressWithoutTorrent) {
    LoopbackSession session;
    auto listening = session.events().waitFor([](const RecordedEvent& event) {
        return event.kind == PL_EVENT_LISTENING && event.listenKind == PL_LISTEN_TCP;
    });
    ASSERT_TRUE(listening);
    EXPECT_FALSE(listening->torrentId);
    EXPECT_GT(listening->value, 0);
    EXPECT_EQ(listening->message, "127.0.0.1");
    EXPECT_EQ(listening->piece, -1);
    EXPECT_EQ(listening->data.size(), 0u);
}

// A setter accepts a name only if it exists and has that setter's type. A known name of another
// type, an unknown name, a null name, a null string value and a null session all give the same
// code.
TEST(ShimSession, SettersCheckNameAndType) {
    LoopbackSession session;
    pl_session* s = session.get();
    EXPECT_EQ(pl_session_set_int(s, "tick_interval", 100), PL_OK);
    EXPECT_EQ(pl_session_set_int(s, "download_rate_limit", 0), PL_OK);
    EXPECT_EQ(pl_session_set_bool(s, "allow_multiple_connections_per_ip", 1), PL_OK);
    EXPECT_EQ(pl_session_set_string(s, "user_agent", "Pellora/test"), PL_OK);

    EXPECT_EQ(pl_session_set_int(s, "enable_dht", 1), PL_INVALID_ARGUMENT);       // a boolean setting
    EXPECT_EQ(pl_session_set_bool(s, "tick_interval", 1), PL_INVALID_ARGUMENT);   // an integer setting
    EXPECT_EQ(pl_session_set_string(s, "enable_dht", "1"), PL_INVALID_ARGUMENT);  // a boolean setting
    EXPECT_EQ(pl_session_set_bool(s, "no_such_setting", 1), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_session_set_string(s, "user_agent", nullptr), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_session_set_int(s, nullptr, 1), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_session_set_int(nullptr, "tick_interval", 1), PL_INVALID_ARGUMENT);
}

TEST(ShimSession, VersionIsTheLinkedLibrary) {
    const std::string version = pl_libtorrent_version();
    // The added dot ends the last compared number: a package version of 1.2 accepts 1.2.3 but not
    // 1.20.
    EXPECT_THAT(version, ::testing::StartsWith(std::string(PELLORA_LIBTORRENT_PKG_VERSION) + "."));
}

TEST(ShimSession, NullHandlesAreIgnored) {
    pl_session_destroy(nullptr);
    pl_free(nullptr);
    pl_files_free(nullptr, 3);
}

TEST(ShimSession, NoCallbackRunsAfterDestroyReturns) {
    TempDir dir;
    writeRandomFile(dir / "content.bin", 64 * 1024, 1);
    const auto torrent = makeTorrent(dir / "content.bin", 16 * 1024);

    LoopbackSession session;
    std::atomic<bool> destroyed{false};
    std::atomic<int> late{0};
    // The flag is set only once destroy() has returned, so events delivered during the shutdown
    // itself are not counted as late.
    session.events().setObserver([&](const pl_event&) {
        if (destroyed.load()) ++late;
    });
    // Keep alerts flowing while the session is destroyed.
    const std::string id = addTorrentData(session.get(), torrent, dir.path());
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(session.events().waitFor(isKind(PL_EVENT_CHECKED, id)));
    // 64 KiB in 16 KiB pieces gives pieces 0 to 3. The reads are requested but not awaited, so
    // their events may still be due when destroy() starts.
    for (int piece = 0; piece < 4; ++piece) pl_torrent_read_piece(session.get(), id.c_str(), piece);
    session.destroy();
    destroyed = true;
    EXPECT_EQ(late.load(), 0);
}

}  // namespace
}  // namespace pellora::test
