/*
 * Lets tests drive a TMDBClient with neither network nor real delays. ClientRig holds one
 * io_context and one TestTime: a sleep of the client's clock moves that time, and the client's
 * `now` reads the same object, so a delay it has slept through shows at once in the time it sees.
 * Requests go through the fake transport to the test's handler, and a copy of each is kept for the
 * test to inspect. Awaitables are run to their end on the rig's context, and an expected failure
 * comes back as a MetadataError to compare.
 */
#pragma once
// A scripted metadata transport, a clock whose sleeps only record and move the test's wall clock,
// and a runner for the client's awaitables (waiting only for the cache's file thread).

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "base/Files.hpp"
#include "base/async/Clock.hpp"
#include "core/metadata/MetadataError.hpp"
#include "core/metadata/MetadataTransport.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"

namespace pellora::test {

inline std::string fixture(const std::string& name) { return base::readFile(test::testDataDir() / "tmdb" / name); }

// Virtual wall-clock time shared by the client's `now` and its sleeps.
struct TestTime {
    // Midnight UTC on 1 March 2025: a fixed start keeps results independent of the machine's own
    // clock.
    base::Date now = base::Date{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
    std::vector<double> sleeps;
};

class RecordingSleepClock final : public base::Clock {
public:
    explicit RecordingSleepClock(std::shared_ptr<TestTime> time) : m_time(std::move(time)) {}
    // Constant, so two readings differ by zero; time that passes shows up in TestTime alone.
    TimePoint now() const override { return TimePoint{}; }
    asio::awaitable<void> sleep(Duration duration) override {
        // Asio coroutines start lazily, so a sleep is recorded when it is awaited, not when it is
        // called. A sleep of 1.5 s adds 1.5 here and moves `now` by 1,500,000 microseconds.
        m_time->sleeps.push_back(std::chrono::duration<double>(duration).count());
        m_time->now += std::chrono::duration_cast<std::chrono::microseconds>(duration);
        co_return;
    }

private:
    std::shared_ptr<TestTime> m_time;
};

class FakeMetadataTransport final : public core::MetadataTransport {
public:
    using Handler = std::function<core::MetadataHTTPResponse(const core::MetadataHTTPRequest&)>;
    explicit FakeMetadataTransport(Handler handler) : m_handler(std::move(handler)) {}

    asio::awaitable<core::MetadataHTTPResponse> send(core::MetadataHTTPRequest request) override {
        {
            // The lock ends with this block, before the handler runs, so a handler may call sent()
            // or count() without deadlock. It then finds its own request already recorded: the
            // first one sees a count of 1.
            std::lock_guard lock(m_mutex);
            m_sent.push_back(request);
        }
        co_return m_handler(request);
    }
    std::vector<core::MetadataHTTPRequest> sent() const {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_sent.size();
    }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    Handler m_handler;
    mutable std::mutex m_mutex;
    std::vector<core::MetadataHTTPRequest> m_sent;
};

inline core::MetadataHTTPResponse respond(std::int64_t status, std::string body = "{}",
                                          std::vector<std::pair<std::string, std::string>> headers = {}) {
    return core::MetadataHTTPResponse::make(status, headers, std::move(body));
}

template <class T>
core::MetadataError metadataErrorOf(asio::io_context& context, asio::awaitable<T> work) {
    // An exception of another type passes through and fails the test by itself. When the work
    // succeeds, ADD_FAILURE marks the test failed but does not leave it, so a placeholder error
    // has to be returned.
    try {
        (void)pellora::test::runToEnd(context, std::move(work), pellora::test::Waiting::forOtherThreads);
    } catch (const core::MetadataError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a metadata error";
    return core::MetadataError::unknown("none");
}

// A client over a fake transport with virtual time; a memory-only cache unless a folder is given.
struct ClientRig {
    explicit ClientRig(FakeMetadataTransport::Handler handler,
                       std::optional<std::filesystem::path> folder = std::nullopt,
                       core::TMDBCredential credential = core::TMDBCredential::apiKey("secret-key"))
        : time(std::make_shared<TestTime>()), transport(std::make_shared<FakeMetadataTransport>(std::move(handler))) {
        client = makeClient(std::move(folder), std::move(credential));
    }

    // The constructor calls this once. A test may call it again for another client that shares the
    // rig's transport, time and context, for instance over the same cache folder.
    std::shared_ptr<core::TMDBClient> makeClient(std::optional<std::filesystem::path> folder,
                                                 core::TMDBCredential credential) {
        core::TMDBClientConfiguration configuration;
        configuration.credential = std::move(credential);
        configuration.transport = transport;
        configuration.cacheDirectory = std::move(folder);
        configuration.baseURL = *base::Url::parse("https://api.example.test/3");
        configuration.clock = std::make_shared<RecordingSleepClock>(time);
        // Captures the shared pointer instead of the rig, so the time lives as long as the
        // client's configuration holds this function.
        configuration.now = [t = time] { return t->now; };
        return core::TMDBClient::create(context.get_executor(), std::move(configuration));
    }

    template <class T>
    T run(asio::awaitable<T> work) {
        return pellora::test::runToEnd(context, std::move(work), pellora::test::Waiting::forOtherThreads);
    }
    template <class T>
    core::MetadataError error(asio::awaitable<T> work) {
        return metadataErrorOf(context, std::move(work));
    }
    std::string fetch(const std::string& path = "configuration") {
        return run(client->fetch({path}, {}, &core::TMDBCachePolicy::configuration));
    }
    // Moves the time without recording a sleep; advance(0.5) adds 500,000 microseconds.
    void advance(double seconds) { time->now += std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6)); }

    // Declared first and so destroyed last: the rig's own references to the client and transport
    // go while the context still exists.
    asio::io_context context;
    std::shared_ptr<TestTime> time;
    std::shared_ptr<FakeMetadataTransport> transport;
    std::shared_ptr<core::TMDBClient> client;
};

}  // namespace pellora::test
