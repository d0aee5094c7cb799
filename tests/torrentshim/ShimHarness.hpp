#pragma once
// Test harness for the C interface: a loopback session whose events are recorded, waits on them with a
// bounded time-out, and generated content with its torrent file.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "torrentshim/TorrentShim.h"

namespace pellora::test {

// A pl_event copied out of the callback.
struct RecordedEvent {
    int kind = 0;
    std::optional<std::string> torrentId;
    int piece = -1;
    int value = 0;
    int listenKind = 0;
    std::optional<std::string> message;
    std::vector<char> data;
    int64_t size = 0;
};

// Collects every event of one session; waits are bounded so a missing event fails the test.
class EventRecorder {
public:
    static void callback(void* user, const pl_event* event);

    // The first recorded event (from the start) that matches, waiting for it up to `timeout`.
    std::optional<RecordedEvent> waitFor(const std::function<bool(const RecordedEvent&)>& match,
                                         std::chrono::seconds timeout = std::chrono::seconds(60));
    std::vector<RecordedEvent> snapshot();
    // Runs on the alert thread for every event before it is recorded.
    void setObserver(std::function<void(const pl_event&)> observer);

private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    std::vector<RecordedEvent> m_events;
    std::function<void(const pl_event&)> m_observer;
};

std::function<bool(const RecordedEvent&)> isKind(int kind, const std::string& torrentId = {});

// A session bound to 127.0.0.1 with DHT, local discovery, UPnP and NAT-PMP off, TCP only, ordered disk
// writes.
class LoopbackSession {
public:
    explicit LoopbackSession(const char* listenInterfaces = "127.0.0.1:0");
    ~LoopbackSession();
    LoopbackSession(const LoopbackSession&) = delete;
    LoopbackSession& operator=(const LoopbackSession&) = delete;

    pl_session* get() const { return m_session; }
    EventRecorder& events() { return m_recorder; }
    // The TCP listen port, from the listening event.
    int port();
    // Destroys the session now (the destructor then does nothing).
    void destroy();

private:
    EventRecorder m_recorder;
    pl_session* m_session = nullptr;
};

// Writes `size` pseudo-random bytes made from `seed`, creating parent folders.
std::vector<char> writeRandomFile(const std::filesystem::path& path, size_t size, uint32_t seed);
// The bencoded torrent of a file or folder; fails the test when creation fails.
std::vector<uint8_t> makeTorrent(const std::filesystem::path& path, int pieceSize);
// Adds torrent bytes and returns the id (empty on failure, with the code in `code`).
std::string addTorrentData(pl_session* session, const std::vector<uint8_t>& torrent,
                           const std::filesystem::path& savePath, uint32_t flags = 0, int* code = nullptr);

}  // namespace pellora::test
