/*
 * Keeps a download manager's torrents as sets and maps keyed by hex hash. Adds go through added
 * and per-torrent operations through held, which record the call and then check it, so failed
 * calls are listed too. Statuses and failures are set up by the test beforehand. One mutex guards
 * all state and is not recursive, so no method may call another locking one while holding it.
 */
#pragma once
// The torrent engine of the download manager, faked: it holds what was added, answers statuses the
// test sets, records every call and hands the test's events to each subscriber. Nothing runs on a
// thread of its own; every operation answers at once. Safe from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/InfoHash.hpp"
#include "engine/downloads/ManagedTorrentEngine.hpp"
#include "torrent/TorrentError.hpp"

namespace pellora::test {

// Fake resume data names its torrent, so a re-add from it can be told apart.
inline std::vector<std::uint8_t> fakeResumeData(const std::string& hash) {
    // addResumeData strips this prefix to recover the hash, so the two must change together.
    const std::string text = "resume:" + hash;
    return {text.begin(), text.end()};
}

class FakeTorrentEngine final : public engine::ManagedTorrentEngine {
public:
    base::AsyncQueue<torrent::TorrentEvent> events() override {
        // Each subscriber gets a queue of its own and receives only the events pushed after it
        // subscribed.
        auto [queue, producer] = base::AsyncQueue<torrent::TorrentEvent>::create();
        std::lock_guard guard(m_lock);
        m_producers.push_back(producer);
        return std::move(queue);
    }
    void push(const torrent::TorrentEvent& event) {
        std::vector<base::AsyncQueue<torrent::TorrentEvent>::Producer> producers;
        {
            std::lock_guard guard(m_lock);
            producers = m_producers;
        }
        // Pushes to a copy of the list, so the lock is not held while the queues are filled.
        for (const auto& producer : producers) producer.push(event);
    }

    asio::awaitable<torrent::TorrentID> addMagnet(std::string uri, std::string, bool paused) override {
        // An asio coroutine starts only when awaited, so an add that is created but never awaited
        // is not recorded.
        co_return added(hexOf(base::InfoHash::fromMagnet(uri)), "magnet", paused);
    }
    asio::awaitable<torrent::TorrentID> addTorrent(std::vector<std::uint8_t> data, std::string, bool paused) override {
        co_return added(hexOf(base::InfoHash::fromTorrentFile(data)), "file", paused);
    }
    asio::awaitable<torrent::TorrentID> addResumeData(std::vector<std::uint8_t> data, std::string,
                                                      bool paused) override {
        const std::string text(data.begin(), data.end());
        // The prefix has 7 characters: "resume:ab12" gives "ab12". Other data becomes "?", which
        // added rejects.
        co_return added(text.rfind("resume:", 0) == 0 ? text.substr(7) : "?", "resume", paused);
    }
    asio::awaitable<void> pause(torrent::TorrentID id) override {
        held(id, "pause");
        co_return;
    }
    asio::awaitable<void> resume(torrent::TorrentID id) override {
        held(id, "resume");
        co_return;
    }
    asio::awaitable<void> remove(torrent::TorrentID id, bool deleteFiles) override {
        // held throws for an unknown torrent, so a second remove of the same one fails. It has
        // released the lock by the time the next line takes it.
        held(id, deleteFiles ? "remove+files" : "remove");
        std::lock_guard guard(m_lock);
        m_held.erase(id.hex());
        co_return;
    }
    asio::awaitable<torrent::TorrentStatus> status(torrent::TorrentID id) override {
        std::lock_guard guard(m_lock);
        const auto found = m_statuses.find(id.hex());
        // Looks at the statuses alone, not at the held torrents: an added torrent has none until
        // setStatus, and a removed one keeps its last. Status reads are not recorded.
        if (found == m_statuses.end()) throw torrent::TorrentError(torrent::TorrentError::Code::notFound);
        co_return found->second;
    }
    asio::awaitable<std::vector<torrent::ResumeDataResult>> saveResumeData(
        std::vector<torrent::TorrentID> ids) override {
        std::vector<torrent::ResumeDataResult> results;
        std::lock_guard guard(m_lock);
        // One entry for the whole batch, holding the number of torrents instead of their hashes.
        m_calls.push_back("saveResumeData " + std::to_string(ids.size()));
        for (const auto& id : ids) {
            // A failure is reported in its own result, with no data and a message, and the other
            // torrents still get theirs. Ids are not checked against the held set.
            if (m_failingResume.contains(id.hex())) {
                results.push_back({id, std::nullopt, "the disk is full"});
            } else {
                results.push_back({id, fakeResumeData(id.hex()), {}});
            }
        }
        co_return results;
    }
    // Answers as the session does: with one event per torrent.
    asio::awaitable<void> requestResumeData(std::vector<torrent::TorrentID> ids) override {
        {
            std::lock_guard guard(m_lock);
            m_calls.push_back("requestResumeData " + std::to_string(ids.size()));
        }
        // Outside the block above because push takes the same lock. The failures set by
        // failResumeDataOf do not apply here.
        for (const auto& id : ids) push(torrent::events::ResumeData{id, fakeResumeData(id.hex())});
        co_return;
    }
    asio::awaitable<void> setDownloadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) override {
        // The value comes before the hash, as in "downloadLimit 5000 <hash>".
        held(id, "downloadLimit " + std::to_string(bytesPerSecond));
        co_return;
    }
    asio::awaitable<void> setUploadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) override {
        held(id, "uploadLimit " + std::to_string(bytesPerSecond));
        co_return;
    }
    asio::awaitable<void> setGlobalDownloadLimit(std::optional<std::int64_t> limit) override {
        // No limit is recorded as 0, so the list cannot tell it from a limit of zero.
        record("globalDownload " + std::to_string(limit.value_or(0)));
        co_return;
    }
    asio::awaitable<void> setGlobalUploadLimit(std::optional<std::int64_t> limit) override {
        record("globalUpload " + std::to_string(limit.value_or(0)));
        co_return;
    }

    void setStatus(const std::string& hash, torrent::TorrentStatus status) {
        std::lock_guard guard(m_lock);
        // The key must be spelled as TorrentID's hex() returns it, since lookups compare strings.
        // A later call replaces the earlier status.
        m_statuses[hash] = status;
    }
    void failResumeDataOf(const std::string& hash) {
        std::lock_guard guard(m_lock);
        m_failingResume.insert(hash);
    }
    void failAddsOf(const std::string& hash) {
        std::lock_guard guard(m_lock);
        m_failingAdds.insert(hash);
    }
    // Every call so far, as "<what> <hash>[ paused]"; the list is emptied.
    std::vector<std::string> takeCalls() {
        std::lock_guard guard(m_lock);
        // Reads and empties the list under one lock, so a call from another thread lands either in
        // this result or in the next.
        return std::exchange(m_calls, {});
    }
    std::set<std::string> heldTorrents() {
        std::lock_guard guard(m_lock);
        return m_held;
    }

private:
    static std::string hexOf(const std::optional<base::InfoHash>& hash) { return hash ? hash->hex() : "?"; }
    // A payload that names no hash ("?") fails as the session fails an unreadable one.
    torrent::TorrentID added(const std::string& hash, const std::string& kind, bool paused) {
        std::lock_guard guard(m_lock);
        // Recorded before the checks, so a rejected add still shows, for example as "add magnet
        // <hash> paused".
        m_calls.push_back("add " + kind + " " + hash + (paused ? " paused" : ""));
        auto id = torrent::TorrentID::parse(hash);
        if (!id || m_failingAdds.contains(hash)) throw torrent::TorrentError::libtorrent("invalid torrent");
        // Adding a torrent already held succeeds again and leaves the set unchanged.
        m_held.insert(id->hex());
        return std::move(*id);
    }
    void held(const torrent::TorrentID& id, const std::string& what) {
        std::lock_guard guard(m_lock);
        m_calls.push_back(what + " " + id.hex());
        // Thrown after the call is recorded, so tests can see operations on unknown torrents.
        if (!m_held.contains(id.hex())) throw torrent::TorrentError(torrent::TorrentError::Code::notFound);
    }
    void record(std::string call) {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
    }

    // Guards all the members below.
    std::mutex m_lock;
    std::vector<base::AsyncQueue<torrent::TorrentEvent>::Producer> m_producers;
    std::vector<std::string> m_calls;
    std::set<std::string> m_held;
    std::set<std::string> m_failingAdds;
    std::set<std::string> m_failingResume;
    std::map<std::string, torrent::TorrentStatus> m_statuses;
};

}  // namespace pellora::test
