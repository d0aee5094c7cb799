#pragma once
// A torrent session that answers status queries from a table the test fills, and can be made to
// fail its settings calls or to hang its shutdown until released. Everything else fails as a closed
// session does. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "torrent/TorrentError.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::app::test {

class StatusSession final : public torrent::TorrentSession {
public:
    static std::shared_ptr<StatusSession> create() { return std::shared_ptr<StatusSession>(new StatusSession()); }

    // Absent: the session no longer knows the torrent.
    void setStatus(const std::string& hex, std::optional<torrent::TorrentStatus> status) {
        const std::lock_guard lock(m_mutex);
        if (status) {
            m_statuses[hex] = *status;
        } else {
            m_statuses.erase(hex);
        }
    }
    // The status read fails with another error than `notFound`.
    void failStatus(const std::string& hex) {
        const std::lock_guard lock(m_mutex);
        m_failing[hex] = true;
    }
    void failSettings(bool fail) {
        const std::lock_guard lock(m_mutex);
        m_failSettings = fail;
    }
    // While set, `shutdown` waits until released.
    void hangShutdown(bool hang) {
        const std::lock_guard lock(m_mutex);
        m_hangShutdown = hang;
    }
    bool shutdownStarted() const {
        const std::lock_guard lock(m_mutex);
        return m_shutdownStarted;
    }
    int statusReads() const {
        const std::lock_guard lock(m_mutex);
        return m_statusReads;
    }

    asio::awaitable<torrent::TorrentStatus> status(torrent::TorrentID torrent) override {
        std::optional<torrent::TorrentStatus> found;
        bool failing = false;
        {
            const std::lock_guard lock(m_mutex);
            ++m_statusReads;
            failing = m_failing.contains(torrent.hex);
            if (auto it = m_statuses.find(torrent.hex); it != m_statuses.end()) found = it->second;
        }
        if (failing) throw torrent::TorrentError(torrent::TorrentError::Code::timedOut);
        if (!found) throw torrent::TorrentError(torrent::TorrentError::Code::notFound);
        co_return *found;
    }

    asio::awaitable<void> setInt(std::string, int64_t) override {
        bool fail = false;
        {
            const std::lock_guard lock(m_mutex);
            fail = m_failSettings;
        }
        if (fail) throw torrent::TorrentError::libtorrent("settings refused");
        co_return;
    }

    asio::awaitable<void> shutdown() override {
        {
            const std::lock_guard lock(m_mutex);
            m_shutdownStarted = true;
        }
        asio::steady_timer timer(co_await asio::this_coro::executor);
        for (;;) {
            {
                const std::lock_guard lock(m_mutex);
                if (!m_hangShutdown) break;
            }
            timer.expires_after(std::chrono::milliseconds(20));
            co_await timer.async_wait(asio::use_awaitable);
        }
        // There is no native session to destroy.
    }

private:
    StatusSession() : TorrentSession(nullptr) {}

    mutable std::mutex m_mutex;
    std::map<std::string, torrent::TorrentStatus> m_statuses;
    std::map<std::string, bool> m_failing;
    bool m_failSettings = false;
    bool m_hangShutdown = false;
    bool m_shutdownStarted = false;
    int m_statusReads = 0;
};

}  // namespace pellora::app::test
