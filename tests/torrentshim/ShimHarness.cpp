/*
 * Runs a session of the C interface on loopback and turns its asynchronous callbacks into values a
 * test can wait for. The recorder's static callback copies each event, shows the original to an
 * optional observer, appends the copy under a lock and wakes the waiters. Waits scan that list
 * from its start, so an event that came before the wait still counts. The free functions generate
 * content, build its torrent and add it; failed creation becomes an exception, a failed add an
 * empty id.
 */
#include "torrentshim/ShimHarness.hpp"

#include <fstream>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace pellora::test {

// `user` is the recorder given to pl_session_create, so it must outlive the session's callbacks.
// The copy owns its strings and bytes and stays readable after the callback has returned.
void EventRecorder::callback(void* user, const pl_event* event) {
    auto* self = static_cast<EventRecorder*>(user);
    RecordedEvent copy;
    copy.kind = event->kind;
    if (event->torrent_id != nullptr) copy.torrentId = event->torrent_id;
    copy.piece = event->piece;
    copy.value = event->value;
    copy.listenKind = event->listen_kind;
    if (event->message != nullptr) copy.message = event->message;
    if (event->data != nullptr) {
        const auto* bytes = static_cast<const char*>(event->data);
        copy.data.assign(bytes, bytes + event->size);
    }
    copy.size = event->size;
    std::function<void(const pl_event&)> observer;
    {
        // The observer is copied under the lock but called outside it, so it may use the recorder
        // itself without deadlocking on the non-recursive mutex.
        std::lock_guard lock(self->m_lock);
        observer = self->m_observer;
    }
    if (observer) observer(*event);
    {
        std::lock_guard lock(self->m_lock);
        self->m_events.push_back(std::move(copy));
    }
    self->m_signal.notify_all();
}

// `checked` survives wake-ups, so `match` sees each event at most once per wait, in order: after
// three misses the next pass starts at index 3. `match` runs with the lock held and must not call
// the recorder. Nothing is removed, so a later wait can find the same event again; a time-out
// gives an empty optional.
std::optional<RecordedEvent> EventRecorder::waitFor(const std::function<bool(const RecordedEvent&)>& match,
                                                    std::chrono::seconds timeout) {
    std::unique_lock lock(m_lock);
    std::optional<RecordedEvent> found;
    size_t checked = 0;
    m_signal.wait_for(lock, timeout, [&] {
        for (; checked < m_events.size(); ++checked) {
            if (match(m_events[checked])) {
                found = m_events[checked];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<RecordedEvent> EventRecorder::snapshot() {
    std::lock_guard lock(m_lock);
    return m_events;
}

void EventRecorder::setObserver(std::function<void(const pl_event&)> observer) {
    std::lock_guard lock(m_lock);
    m_observer = std::move(observer);
}

// Both arguments are captured by value, so the predicate may outlive them. An empty id matches
// events of any torrent, and of none.
std::function<bool(const RecordedEvent&)> isKind(int kind, const std::string& torrentId) {
    return [kind, torrentId](const RecordedEvent& event) {
        return event.kind == kind && (torrentId.empty() || event.torrentId == torrentId);
    };
}

LoopbackSession::LoopbackSession(const char* listenInterfaces) {
    pl_session_config config{};
    config.listen_interfaces = listenInterfaces;
    config.enable_dht = 0;
    config.enable_lsd = 0;
    config.enable_upnp = 0;
    config.enable_natpmp = 0;
    char* error = nullptr;
    m_session = pl_session_create(&config, &EventRecorder::callback, &m_recorder, &error);
    if (m_session == nullptr) {
        // The text is copied before pl_free releases the buffer it came from.
        std::string text = error != nullptr ? error : "no error text";
        pl_free(error);
        throw std::runtime_error("could not create a loopback session: " + text);
    }
    pl_session_set_int(m_session, "aio_threads", 1);
    pl_session_set_int(m_session, "hashing_threads", 0);
    pl_session_set_bool(m_session, "enable_outgoing_utp", 0);
    pl_session_set_bool(m_session, "enable_incoming_utp", 0);
}

LoopbackSession::~LoopbackSession() { destroy(); }

// Clearing the pointer lets the destructor run after an explicit call: it then passes null, which
// the C interface ignores.
void LoopbackSession::destroy() {
    pl_session_destroy(m_session);
    m_session = nullptr;
}

int LoopbackSession::port() {
    auto listening = m_recorder.waitFor([](const RecordedEvent& event) {
        return event.kind == PL_EVENT_LISTENING && event.listenKind == PL_LISTEN_TCP;
    });
    if (!listening) throw std::runtime_error("the session never listened on TCP");
    return listening->value;
}

// The path needs a parent folder. The same seed and size give the same bytes, and the returned
// copy lets a test compare what it reads back.
std::vector<char> writeRandomFile(const std::filesystem::path& path, size_t size, uint32_t seed) {
    std::filesystem::create_directories(path.parent_path());
    std::mt19937 random(seed);
    std::vector<char> bytes(size);
    for (auto& byte : bytes) byte = static_cast<char>(random());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::vector<uint8_t> makeTorrent(const std::filesystem::path& path, int pieceSize) {
    uint8_t* out = nullptr;
    size_t length = 0;
    char* error = nullptr;
    const int code = pl_create_torrent(path.c_str(), pieceSize, &out, &length, &error);
    std::string text = error != nullptr ? error : "";
    pl_free(error);
    if (code != PL_OK) throw std::runtime_error("could not create a torrent: " + text);
    std::vector<uint8_t> torrent(out, out + length);
    pl_free(out);
    return torrent;
}

std::string addTorrentData(pl_session* session, const std::vector<uint8_t>& torrent,
                           const std::filesystem::path& savePath, uint32_t flags, int* code) {
    char id[PL_ID_SIZE] = {};
    char* error = nullptr;
    const int result = pl_session_add_torrent_data(session, torrent.data(), torrent.size(), savePath.c_str(), flags,
                                                   nullptr, 0, id, &error);
    pl_free(error);
    if (code != nullptr) *code = result;
    return result == PL_OK ? std::string(id) : std::string();
}

}  // namespace pellora::test
