/*
 * Lets tests build download managers whose surroundings they can set and read. A test stores rows
 * or sends a request, starts a manager, and then compares the database, the open issues and the
 * fakes' records. Managers made by one fixture share its database and fakes, so a second one can
 * stand for a restart. Events enter through the fake engine and come back as a count on which the
 * test waits. Stored dates come from setNow and timed waits from the manual clock; the two move
 * separately.
 */
#pragma once
// A download manager over a real SQLite database and fakes for the torrent engine, the sleep
// assertion, the power source and the importer. The manager runs on a small thread pool; the test
// thread waits for each operation's future, and for events through the manager's handled-event
// hook, so nothing sleeps.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "base/InfoHash.hpp"
#include "base/async/ManualClock.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/SqlBlocklistRepository.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "support/FakeTorrentEngine.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"

namespace pellora::test {

using namespace std::chrono_literals;

// Forty characters is the length of a 20-byte info hash written in hex, so the letter should be a
// hex digit.
inline std::string hashOf(char c) { return std::string(40, c); }
inline base::InfoHash idOf(const std::string& hash) { return base::InfoHash::from(hash); }

inline std::string magnetOf(const std::string& hash) { return "magnet:?xt=urn:btih:" + hash + "&dn=Release"; }

// Keeps what the manager asked for. last() is empty until the first call, so a test can tell
// "allowed to sleep" from "never set". The lock is needed because the manager calls from pool
// threads while the test thread reads.
class RecordingSleepAssertion final : public engine::DownloadSleepAssertion {
public:
    void setPreventSleep(bool prevent) override {
        std::lock_guard guard(m_lock);
        m_values.push_back(prevent);
    }
    std::optional<bool> last() {
        std::lock_guard guard(m_lock);
        if (m_values.empty()) return std::nullopt;
        return m_values.back();
    }

private:
    std::mutex m_lock;
    std::vector<bool> m_values;
};

// Answers with the scripted results, in turn; true once they run out.
class ScriptedCompletionSink final : public engine::DownloadCompletionSink {
public:
    // The three outcomes of an import as the manager sees them: true, false and an exception.
    enum class Answer { imported, refused, fails };

    // The completion is recorded before the answer is chosen, so refused and failing ones are
    // counted too. The inner block releases the lock before the coroutine throws or returns.
    asio::awaitable<bool> completed(engine::DownloadCompletion completion) override {
        Answer answer = Answer::imported;
        {
            std::lock_guard guard(m_lock);
            m_completions.push_back(completion);
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.erase(m_answers.begin());
            }
        }
        // The manager puts this text into the message of the issue it opens.
        if (answer == Answer::fails) throw base::Error("The library folder is read-only.");
        co_return answer == Answer::imported;
    }
    void script(std::vector<Answer> answers) {
        std::lock_guard guard(m_lock);
        // Replaces answers not yet used instead of adding to them.
        m_answers = std::move(answers);
    }
    std::vector<engine::DownloadCompletion> completions() {
        std::lock_guard guard(m_lock);
        return m_completions;
    }

private:
    std::mutex m_lock;
    std::vector<Answer> m_answers;
    std::vector<engine::DownloadCompletion> m_completions;
};

// Reports a fixed first reading; `change` calls the handler as the real monitor does.
class FakePowerSource final : public engine::PowerSourceMonitoring {
public:
    explicit FakePowerSource(bool onBattery) : m_onBattery(onBattery) {}

    // The handler is called after the lock is released: a mutex must not stay locked across a
    // suspension, and the handler's work could come back to methods that take the same lock. The
    // value returned is the fixed first reading, which a change sent here does not alter.
    asio::awaitable<bool> start(ChangeHandler onChange) override {
        ChangeHandler during;
        {
            std::lock_guard guard(m_lock);
            m_handler = onChange;
            ++m_starts;
            during = m_eventDuringStart ? m_handler : nullptr;
        }
        // A change that arrives while the first reading is on its way.
        if (during) co_await during(*m_eventDuringStart);
        co_return m_onBattery;
    }
    asio::awaitable<void> stop() override {
        std::lock_guard guard(m_lock);
        // After a stop, handler() returns an empty function, so a test has to fetch the handler
        // while monitoring runs.
        m_handler = nullptr;
        ++m_stops;
        co_return;
    }
    // Takes no lock, so call it before the manager is started.
    void changeDuringStart(bool onBattery) { m_eventDuringStart = onBattery; }
    ChangeHandler handler() {
        std::lock_guard guard(m_lock);
        return m_handler;
    }
    int stops() {
        std::lock_guard guard(m_lock);
        return m_stops;
    }

private:
    std::mutex m_lock;
    bool m_onBattery;
    std::optional<bool> m_eventDuringStart;
    ChangeHandler m_handler;
    int m_starts = 0;
    int m_stops = 0;
};

// Members are built in the order of their declaration, and that order matters: the database needs
// the folder, the repositories need the database, and the title is stored by running work on the
// pool.
class DownloadManagerFixture : public ::testing::Test {
protected:
    template <class T>
    T await(asio::awaitable<T> work) {
        return pellora::test::runToEnd(pool, std::move(work), 30s);
    }

    std::shared_ptr<engine::DownloadManager> makeManager(
        engine::DownloadManagerConfiguration configuration = {},
        std::shared_ptr<engine::PowerSourceMonitoring> power = nullptr) {
        // The callbacks capture the fixture, so a manager and its running work must end before the
        // fixture does. With no power source given, the manager gets a null pointer.
        engine::DownloadManager::Services services{
            .engine = engine,
            .torrents = torrents,
            .health = health,
            .blocklist = blocklist,
            .completionSink = sink,
            .sleepAssertion = sleep,
            .powerSource = std::move(power),
            .configuration = configuration,
            .freeSpace = [this](const std::filesystem::path&) { return freeBytes(); },
            .clock = clock,
            .now = [this] { return now(); },
            .resumeDataInterval = std::chrono::seconds(300),
            .eventHandled =
                [this](const torrent::TorrentEvent&) {
                    // Runs on a pool thread. The count changes under the lock that the waiting
                    // side holds while it tests its condition, so no wake-up is lost.
                    std::lock_guard guard(m_eventLock);
                    ++m_handled;
                    m_eventDone.notify_all();
                },
        };
        return engine::DownloadManager::create(pool.get_executor(), std::move(services));
    }

    // Hands the events to the manager and waits until it has reacted to each.
    void deliver(const std::vector<torrent::TorrentEvent>& events) {
        std::unique_lock guard(m_eventLock);
        // The target is fixed before anything is pushed: with 5 events handled and 7 to send it is
        // 12. Read afterwards, the count might already include some of them and the target would
        // be out of reach. Other events handled meanwhile count as well, so none should be under
        // way.
        const std::uint64_t target = m_handled + events.size();
        // The hook needs this lock to count, so it is not held while the events are pushed.
        guard.unlock();
        for (const auto& event : events) engine->push(event);
        guard.lock();
        // The condition is tested before waiting, so events handled in the meantime are not
        // missed. After 30 seconds the test fails instead of hanging.
        if (!m_eventDone.wait_for(guard, 30s, [&] { return m_handled >= target; })) {
            throw std::runtime_error("the manager did not react in time");
        }
    }
    void deliver(const torrent::TorrentEvent& event) { deliver(std::vector<torrent::TorrentEvent>{event}); }
    std::uint64_t handledCount() {
        std::lock_guard guard(m_eventLock);
        return m_handled;
    }
    // The target is a total since the fixture was made, so read handledCount() before causing the
    // event and add to that.
    void waitUntilHandled(std::uint64_t target) {
        std::unique_lock guard(m_eventLock);
        if (!m_eventDone.wait_for(guard, 30s, [&] { return m_handled >= target; })) {
            throw std::runtime_error("the manager did not react in time");
        }
    }

    base::Uuid addTitle(const std::string& name) {
        // 24 × 365 × 55 hours are 20,075 days from the zero date: a fixed day, the same as start,
        // so stored dates do not vary from run to run.
        const base::Date added = base::Date{} + std::chrono::hours(24 * 365 * 55);
        core::SqlLibraryRepository library(database);
        core::Title title = core::Title::make({.id = base::Uuid::random(),
                                               .kind = core::TitleKind::movie,
                                               .title = name,
                                               .addedAt = added,
                                               .createdAt = added,
                                               .updatedAt = added});
        return await(library.add(title, {})).id;
    }

    // The default size of 1000 keeps ratios easy to work out; pass nullopt for a release of
    // unknown size.
    engine::DownloadRequest request(const std::string& hash, std::optional<std::int64_t> size = 1000) {
        core::IndexerRelease release;
        release.title = "Quiet.Harbor.2024.1080p";
        release.size = size;
        return engine::DownloadRequest{.source = engine::DownloadSource::magnet(magnetOf(hash)),
                                       .release = release,
                                       .titleId = title,
                                       .savePath = folder.path() / "downloads"};
    }

    // A stored row added at `minute`, with a payload of `kind` unless told otherwise.
    core::Torrent storeRow(const std::string& hash, int minute, core::TorrentState state, double progress = 0,
                           std::optional<core::TorrentPayload::Kind> payload = core::TorrentPayload::Kind::magnet) {
        // The size of 1000 makes 2000 uploaded bytes a ratio of 2. The minute sets addedAt, by
        // which the queue tells older rows from newer ones.
        core::Torrent row{.infoHash = idOf(hash),
                          .name = "Row." + hash.substr(0, 2),
                          .state = state,
                          .savePath = (folder.path() / "downloads").string(),
                          .size = 1000,
                          .progress = progress,
                          .titleId = title,
                          .addedAt = start + std::chrono::minutes(minute),
                          .createdAt = start,
                          .updatedAt = start};
        // An empty optional equals neither kind, so nullopt reaches the last branch and the row is
        // stored without a payload.
        if (payload == core::TorrentPayload::Kind::magnet) {
            await(torrents->upsertWithPayload(row, core::TorrentPayload::magnet(magnetOf(hash))));
        } else if (payload == core::TorrentPayload::Kind::resume) {
            const auto bytes = fakeResumeData(hash);
            std::vector<std::byte> data(bytes.size());
            // std::byte has no implicit conversion from an integer, so the bytes are converted one
            // at a time.
            std::transform(bytes.begin(), bytes.end(), data.begin(), [](std::uint8_t b) { return std::byte(b); });
            await(torrents->upsertWithPayload(row, core::TorrentPayload{core::TorrentPayload::Kind::resume, data}));
        } else {
            await(torrents->upsert(row));
        }
        // This is the struct as it was built here. Once a manager has worked on the row, read it
        // again with row().
        return row;
    }
    // Hands over the complete struct, so change a copy that was read just before; an old copy
    // carries old values for the fields the manager has changed since.
    void updateRow(const core::Torrent& row) { await(torrents->update(row)); }
    core::Torrent row(const std::string& hash) {
        auto found = await(torrents->torrent(idOf(hash)));
        // Throws so that a missing row fails the test with its hash. To check that a row is gone,
        // ask the repository directly.
        if (!found) throw std::runtime_error("no row " + hash);
        return *found;
    }
    std::vector<core::HealthIssue> openIssues() { return await(health->active()); }
    // Looks through active issues only, so an empty result means that the issue was never opened
    // or has been resolved. The entity is a lower-case hash or the id of a root folder.
    std::optional<core::HealthIssue> openIssue(std::string_view code, const std::string& entity) {
        for (auto& issue : openIssues()) {
            if (issue.code == code && issue.entityId == entity) return issue;
        }
        return std::nullopt;
    }

    // Time stands still until setNow is called, so tests can compare stored dates exactly. The
    // lock is there because the manager asks from pool threads.
    base::Date now() {
        std::lock_guard guard(m_timeLock);
        return m_now;
    }
    void setNow(base::Date value) {
        std::lock_guard guard(m_timeLock);
        m_now = value;
    }
    std::optional<std::int64_t> freeBytes() {
        std::lock_guard guard(m_timeLock);
        return m_freeBytes;
    }
    void setFreeBytes(std::optional<std::int64_t> value) {
        std::lock_guard guard(m_timeLock);
        m_freeBytes = value;
    }

    // The test thread is not one of these two, so blocking in await takes no thread from the
    // manager.
    asio::thread_pool pool{2};
    test::TempDir folder;
    core::AppDatabase database = core::AppDatabase::onDisk(folder.path() / "pellora.sqlite");
    const base::Date start = base::Date{} + std::chrono::hours(24 * 365 * 55);
    // The callback is stored for later: m_now is declared further down and does not exist yet, so
    // no initializer up here may ask for the time.
    std::shared_ptr<core::SqlTorrentRepository> torrents =
        std::make_shared<core::SqlTorrentRepository>(database, [this] { return now(); });
    std::shared_ptr<core::SqlHealthIssueRepository> health =
        std::make_shared<core::SqlHealthIssueRepository>(database, [this] { return now(); });
    std::shared_ptr<core::SqlBlocklistRepository> blocklist = std::make_shared<core::SqlBlocklistRepository>(database);
    std::shared_ptr<FakeTorrentEngine> engine = std::make_shared<FakeTorrentEngine>();
    std::shared_ptr<RecordingSleepAssertion> sleep = std::make_shared<RecordingSleepAssertion>();
    std::shared_ptr<ScriptedCompletionSink> sink = std::make_shared<ScriptedCompletionSink>();
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
    // Stored while the fixture is being built, so rows and requests can refer to a title that
    // exists.
    base::Uuid title = addTitle("Quiet Harbor");

private:
    std::mutex m_timeLock;
    base::Date m_now = start;
    // 2 to the power of 40 is 1,099,511,627,776 bytes, ample for releases of 1000 bytes unless a
    // test sets less.
    std::optional<std::int64_t> m_freeBytes = std::int64_t{1} << 40;
    std::mutex m_eventLock;
    std::condition_variable m_eventDone;
    // Goes up by one for each event the manager reports and is not reset, which is why waits use
    // totals.
    std::uint64_t m_handled = 0;
};

}  // namespace pellora::test
