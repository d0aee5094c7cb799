// The download manager at scale: a restart with 500 managed torrents coming back from their resume
// data into a real loopback session (until every one is in the session), and one policy pass over
// 2,000 stored rows over the tests' fake engine, which answers every call at once.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "core/records/AppDatabase.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/downloads/SessionDownloadEngine.hpp"
#include "support/FakeTorrentEngine.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace {

using namespace pellora;
using core::Torrent;
using core::TorrentState;

// The path is initialised before the constructor body runs, so the folder exists as soon as the
// object does. Both benchmarks declare it first, which makes its removal the last step, after the
// database and the pool are gone.
struct TempFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("pellora-bench-" + base::Uuid::random().lowerText());
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// Runs a coroutine on the pool and blocks the calling thread until it ends; get() hands back the
// result or rethrows what the coroutine threw. Call it from outside the pool: on a pool thread it
// would hold up a worker that the coroutine may need.
template <class T>
T await(asio::thread_pool& pool, asio::awaitable<T> work) {
    return asio::co_spawn(pool, std::move(work), asio::use_future).get();
}

// std::byte has no implicit conversion from an integer, so the elements are converted one by one.
std::vector<std::byte> asBytes(const std::vector<std::uint8_t>& data) {
    std::vector<std::byte> out(data.size());
    std::transform(data.begin(), data.end(), out.begin(), [](std::uint8_t b) { return std::byte(b); });
    return out;
}

// Gives each row an added date index seconds after the current time, so rows made in a quick loop
// still have clearly separate dates that follow their index.
Torrent storedRow(const std::string& hash, const std::string& savePath, int index, double progress,
                  TorrentState state) {
    const base::Date added = base::currentDate() + std::chrono::seconds(index);
    return Torrent{.infoHash = base::InfoHash::from(hash),
                   .name = "Bench." + std::to_string(index),
                   .state = state,
                   .savePath = savePath,
                   .size = 4096,
                   .progress = progress,
                   .addedAt = added,
                   .createdAt = added,
                   .updatedAt = added};
}

void RestartFromResumeData(benchmark::State& state) {
    constexpr int kTorrents = 500;
    TempFolder folder;
    asio::thread_pool pool{4};
    auto database = core::AppDatabase::onDisk(folder.path / "pellora.sqlite");
    auto torrents = std::make_shared<core::SqlTorrentRepository>(database);
    const std::string savePath = (folder.path / "data").string();
    std::filesystem::create_directories(savePath);

    // 500 small complete torrents, their resume data taken from a first session.
    {
        // The first session lives only in this block and is shut down at its end, before a timed
        // session opens the same torrents.
        auto session = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
        std::vector<torrent::TorrentID> ids;
        for (int i = 0; i < kTorrents; ++i) {
            const auto file = folder.path / "data" / ("file-" + std::to_string(i) + ".bin");
            // The temporary stream is flushed and closed at the end of this statement, so the file
            // is complete before the torrent is created from it. The trailing index keeps contents
            // distinct: files 0 and 26 both hold 4,096 times the letter a, but end in 0 and 26.
            std::ofstream(file, std::ios::binary) << std::string(4096, static_cast<char>('a' + i % 26)) << i;
            const auto data = torrent::TorrentCreator::createTorrent(file, 16384);
            // The save path is the folder the file was just written to, so its data is already in
            // place.
            ids.push_back(await(pool, session->addTorrent(data, savePath)));
        }
        const auto results = await(pool, session->saveResumeData(ids, std::chrono::seconds(60)));
        // Numbers the rows in the order of the results. The hash comes from the result itself, so
        // a row and its resume data match whatever that order is.
        int index = 0;
        for (const auto& result : results) {
            // Stops the benchmark with an exception, since a torrent left out here would make the
            // restart look faster than one with all 500.
            if (!result.data) throw std::runtime_error("no resume data: " + result.failure);
            await(pool, torrents->upsertWithPayload(
                            storedRow(result.torrent.hex(), savePath, index++, 1.0, TorrentState::seeding),
                            core::TorrentPayload{core::TorrentPayload::Kind::resume, asBytes(*result.data)}));
        }
        await(pool, session->shutdown());
    }

    for (auto _ : state) {
        auto session = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
        // The seed limit equals the number of torrents, so all 500 stored seeds fit within it at
        // once.
        auto manager = engine::DownloadManager::create(
            pool.get_executor(),
            {.engine = std::make_shared<engine::SessionDownloadEngine>(session),
             .torrents = torrents,
             .health = std::make_shared<core::SqlHealthIssueRepository>(database),
             .configuration = engine::DownloadManagerConfiguration{.maximumActiveSeeds = kTorrents}});
        // Only start() lies between the two clock readings; opening the session and building the
        // manager come before them and are not part of the reported time.
        const auto began = std::chrono::steady_clock::now();
        await(pool, manager->start());
        const auto took = std::chrono::steady_clock::now() - began;
        // Manual times are given in seconds; the millisecond unit in the registration changes only
        // how they are shown.
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        state.PauseTiming();
        // The manager stops while the session its engine was given is still running. The rows stay
        // in the database, so the next iteration restarts from them.
        await(pool, manager->stop());
        await(pool, session->shutdown());
        state.ResumeTiming();
    }
}
BENCHMARK(RestartFromResumeData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void PolicyPassOver2000Rows(benchmark::State& state) {
    TempFolder folder;
    asio::thread_pool pool{2};
    auto database = core::AppDatabase::onDisk(folder.path / "pellora.sqlite");
    auto torrents = std::make_shared<core::SqlTorrentRepository>(database);
    // Three download, the rest wait for a slot: a pass reads every row and changes none.
    for (int i = 0; i < 2000; ++i) {
        // Room for 40 hexadecimal digits and the terminating null; i = 9 gives 39 zeros followed
        // by a.
        char hash[41];
        std::snprintf(hash, sizeof hash, "%040x", i + 1);
        await(pool,
              torrents->upsertWithPayload(storedRow(hash, folder.path.string(), i, 0.5, TorrentState::queued),
                                          core::TorrentPayload::magnet(std::string("magnet:?xt=urn:btih:") + hash)));
    }
    auto manager = engine::DownloadManager::create(
        pool.get_executor(), {.engine = std::make_shared<test::FakeTorrentEngine>(),
                              .torrents = torrents,
                              .health = std::make_shared<core::SqlHealthIssueRepository>(database),
                              .resumeDataInterval = std::chrono::seconds(0)});
    // Starting comes before the loop, so the manager's first handling of the rows is not timed.
    await(pool, manager->start());
    // Taken once, so that every pass judges the rows against the same moment, however long the
    // benchmark runs.
    const base::Date now = base::currentDate();
    for (auto _ : state) await(pool, manager->refreshPolicies(now));
    await(pool, manager->stop());
}
BENCHMARK(PolicyPassOver2000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
