// The catalogue where a user waits on the service container: the calendar of 500 monitored films
// against a loopback metadata server that answers one request in ten with 429 and "Retry-After: 1"
// (goal: complete, with every film's date, within 10 s), and the discover snapshot from the shipped
// fixtures (goal: at most 50 ms).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>

#include "app/services/AppServices.hpp"
#include "app/services/FixtureMetadataTransport.hpp"
#include "base/Preferences.hpp"
#include "base/XdgFolders.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/metadata/URLSessionMetadataTransport.hpp"
#include "core/records/FileSecretStore.hpp"
#include "support/ScriptedHttpServer.hpp"
#include "ui/MainExecutor.hpp"

using namespace pellora;

namespace {

// Runs a coroutine to its end from ordinary code: the work is spawned on the main executor, and
// the calling thread pumps Qt events until the completion handler has stored the outcome. The
// handler holds references to these locals, so the function must not return before `done` is set.
// It waits with no time limit.
template <class T>
T runOnMain(asio::awaitable<T> work) {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
    asio::co_spawn(ui::mainExecutor(), std::move(work), [&](std::exception_ptr error, T result) {
        failure = error;
        // On failure `result` is only a default-constructed T, so it is kept only when there is no
        // error.
        if (!error) value.emplace(std::move(result));
        done = true;
    });
    // NOLINTNEXTLINE(bugprone-infinite-loop): the completion handler sets `done` while events run.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // An exception thrown inside the coroutine surfaces here, in the caller, as if the work had
    // been a plain call.
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}

// Sends every metadata request to the loopback server instead of the service's host.
class LoopbackMetadataTransport final : public core::MetadataTransport {
public:
    explicit LoopbackMetadataTransport(std::string origin) : m_origin(std::move(origin)) {}
    asio::awaitable<core::MetadataHTTPResponse> send(core::MetadataHTTPRequest request) override {
        const std::string url = request.url.toString();
        // Everything from the first "/3/" on is kept, query included, and only what stands before
        // it is replaced by the loopback origin. The URL must contain "/3/": without it `substr`
        // throws std::out_of_range.
        const auto path = url.find("/3/");
        request.url = *base::Url::parse(m_origin + url.substr(path));
        co_return co_await m_inner.send(std::move(request));
    }

private:
    std::string m_origin;
    core::URLSessionMetadataTransport m_inner;
};

// XDG folders and preferences in a folder of their own for the run.
struct Sandbox {
    // The overrides are process-wide, so only one Sandbox may live at a time, and it must exist
    // before the services are created. The clock count in the name gives each run a new folder.
    Sandbox()
        : root(std::filesystem::temp_directory_path() /
               ("pellora-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
        std::filesystem::create_directories(root);
        base::overrideXdgFolders(base::XdgFolders::under(root));
        base::Preferences::setStandard(std::make_shared<base::Preferences>(root / "preferences.json"));
    }
    // The overrides are withdrawn before the folder goes, so that they never name a deleted one.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Sandbox() {
        base::Preferences::setStandard(nullptr);
        base::overrideXdgFolders(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    std::filesystem::path root;
};

void BM_CalendarOfFiveHundredFilmsUnderRateLimits(benchmark::State& state) {
    Sandbox sandbox;
    // Declared before the server, whose handler refers to it, so that it outlives the handler.
    std::atomic<int> requests{0};
    test::ScriptedHttpServer server([&](const std::string& head) {
        // Retries count too: if each film needs one good answer, 555 requests are sent, 55 refused
        // and 500 answered.
        if (++requests % 10 == 0) return test::ScriptedHttpServer::response(429, "Retry-After: 1\r\n", "{}");
        const std::string path = test::ScriptedHttpServer::pathOf(head);
        // "/movie/" is seven characters long, so "/3/movie/1001?x" gives the id "1001". With no
        // "?" the length overshoots and `substr` stops at the end.
        const auto start = path.find("/movie/") + 7;
        const std::string id = path.substr(start, path.find_first_of("?", start) - start);
        return test::ScriptedHttpServer::response(
            200, "Content-Type: application/json\r\n",
            R"({"id":)" + id + R"(,"title":"Film )" + id + R"(","release_date":"2026-05-01"})");
    });
    app::AppServices::Seams seams;
    const std::string origin = server.origin();
    seams.fixtureTransport = [origin] { return std::make_shared<LoopbackMetadataTransport>(origin); };
    // The served release date, 1 May, is 52 days after this fixed day, whenever the benchmark
    // runs.
    seams.now = [] { return base::startOfDay(base::CalendarDay{2026, 3, 10}); };
    seams.calendar = [] { return base::Calendar::gregorian("UTC", 1); };
    const auto services = app::AppServices::create(false, true, core::AppDatabase::inMemory(),
                                                   std::make_shared<core::InMemorySecretStore>(), std::move(seams));
    const base::Date now = base::currentDate();
    // Untimed setup: the ids run from 1001 to 1500, so each film has its own request path.
    for (int i = 1; i <= 500; ++i) {
        (void)runOnMain(services->library()->add(core::Title::make({.id = base::Uuid::random(),
                                                                    .kind = core::TitleKind::movie,
                                                                    .tmdbId = 1000 + i,
                                                                    .title = "Film " + std::to_string(i),
                                                                    .addedAt = now,
                                                                    .createdAt = now,
                                                                    .updatedAt = now}),
                                                 {}));
    }
    for (auto _ : state) {
        const auto events = runOnMain(services->buildCalendarEvents(services->now(), 120));
        // The count must match exactly, so a missing event and a surplus one both fail the run.
        if (events.size() != 500) state.SkipWithError("a film's date is missing");
        state.counters["requests"] = requests.load();
    }
}
// Real time is measured because waiting out a "Retry-After" uses almost no processor time. One
// iteration, as further ones would reuse the same services and library.
BENCHMARK(BM_CalendarOfFiveHundredFilmsUnderRateLimits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_DiscoverSnapshotFromTheFixtures(benchmark::State& state) {
    Sandbox sandbox;
    app::AppServices::Seams seams;
    // The fixtures are read from the source tree at a path fixed at compile time, so that tree
    // must be present when the benchmark runs.
    seams.fixtureTransport = [] {
        return std::make_shared<app::FixtureMetadataTransport>(std::filesystem::path(PELLORA_SOURCE_DIR) /
                                                               "src/app/Resources/TMDB");
    };
    const auto services = app::AppServices::create(false, true, core::AppDatabase::inMemory(),
                                                   std::make_shared<core::InMemorySecretStore>(), std::move(seams));
    // The services are built once, outside the timing, and shared by all iterations.
    for (auto _ : state) {
        const auto snapshot = runOnMain(services->buildDiscoverSnapshot());
        if (snapshot.trending.empty()) state.SkipWithError("the fixtures gave no trending titles");
    }
}
BENCHMARK(BM_DiscoverSnapshotFromTheFixtures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread runs yet.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin during this construction, so the variable has to be set by now.
    // The 0 passed to `setenv` keeps a platform the caller has already chosen.
    QGuiApplication application(argc, argv);
    // Stays alive while the benchmarks use the main executor, and is destroyed before the
    // application.
    const ui::MainContext context;
    benchmark::Initialize(&argc, argv);
    // `Initialize` has removed the flags it knows from argv, so whatever remains is a mistyped
    // option and ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
