// The program as a person meets it, timed from its performance log and the screen, in the release
// build under a private Xvfb and D-Bus session with the window tests' driver:
// - process start → the main window's first frame and → Home drawn (demo mode, fixture metadata),
//   and in turn with each start, a one-rectangle Qt Quick window's (bench/minimal-window.cpp, what
//   the qml runtime does) and the same window with a Fusion button in a layout: the floors, and the
//   ratios to them; the first frame → Home drawn;
// - a destination switch (Ctrl+3 → the first frame that shows the movie library's grid) and a
//   title page (click → the first frame that shows its content), the first of each apart from the
//   repeats, once the views prepared ahead are ready (start → ready is reported too);
// - Play: the click → the player window's first frame (its log mark) → the first decoded video
//   frame on the screen (the test pattern's colour bars read from the screen's pixels, confirmed by
//   the video item's log mark), and the longest main-thread stall the watchdog logged between the
//   click and the picture; the first play of the run apart from the repeats, its click → the
//   player's load of the prepared stream (after the demo indexer's search, which answers after
//   1.5 s by design), and each play's load → picture; three plays, or PELLORA_BENCH_PLAYS
//   (PELLORA_BENCH_TRACE prints each play's and title page's performance log timed from the click);
// - mpv opening the same clip as a local file on the same screen, start → its colour bars on the
//   screen, in turn with each play: the player's own floor, and the play's ratios to it (the click
//   → picture, and the load → picture);
// - the resident memory before the first play and after a long idle on Home once the player has
//   closed (five minutes; PELLORA_BENCH_IDLE_SECONDS changes it).
// One warm-up start on the fresh profile first (it makes the demo's clips and fills the shader and
// font caches), as a person's second start finds them. A step that does not happen fails the
// benchmark with its name and the program exits non-zero; no figure is reported as 0.
// Goals: first frame ≤ 1.15× the Controls window's, first frame → Home drawn ≤ 150 ms, Home ≤ 1.5 s,
// first switch ≤ 150 ms,
// first title page ≤ 200 ms, Play → picture ≤ 1.5 s and ≤ 1.3× mpv, load → picture ≤ 1.1× mpv's whole
// start, no stall over 100 ms in any play, memory
// after the idle ≤ 1.2× the figure before the first play.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include "e2e/window/WindowDriver.hpp"

namespace {

using namespace pellora::test::window;
namespace fs = std::filesystem;

const QStringList kDemo{QStringLiteral("-demoSwarm"),      QStringLiteral("true"),
                        QStringLiteral("-tmdbFixtures"),   QStringLiteral("true"),
                        QStringLiteral("-hasSeenWelcome"), QStringLiteral("true")};
const QString kSeries = QStringLiteral("Pellora Test Pattern");

bool failed = false;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double residentMegabytes(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// With PELLORA_BENCH_KEEP naming a folder, the program's memory map (/proc/<pid>/smaps) at a named
// moment and its log at the end are kept there, to see what holds the memory and the time.
void keepMemoryMap(qint64 pid, const char* moment) {
    const char* folder = std::getenv("PELLORA_BENCH_KEEP");
    if (!folder) return;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // Read as a stream: the kernel reports the file's size as 0.
    std::ifstream map("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream(fs::path(folder) / (std::string(moment) + ".smaps")) << map.rdbuf();
}

// The last program's log, kept as the memory maps are.
void keepLog(Journey& rig) {
    const char* folder = std::getenv("PELLORA_BENCH_KEEP");
    if (!folder || !rig.run()) return;
    rig.run()->poll();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::ofstream(fs::path(folder) / "program.log") << rig.run()->log().toStdString();
}

bool isPoster(const AccessibleNode& node) { return node.role == u"push button" && node.name == kSeries; }

// The demo clip's colour bars (yellow, cyan, green, magenta, red and blue at three quarters, and
// grey) along some row of the screen, wherever the player's window or mpv's sits: a decoded frame
// drawn at nearly full strength (under the player's top bar too), which no card, poster or fading
// overlay shows.
bool showsTestPattern(const QImage& screen) {
    static const QRgb bars[] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                                qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y += 6) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::set<int> seen;
        for (int x = 0; x < image.width(); x += 4) {
            for (int k = 0; k < 7; ++k) {
                if (std::abs(qRed(row[x]) - qRed(bars[k])) < 48 && std::abs(qGreen(row[x]) - qGreen(bars[k])) < 48 &&
                    std::abs(qBlue(row[x]) - qBlue(bars[k])) < 48)
                    seen.insert(k);
            }
        }
        if (seen.size() >= 6) return true;
    }
    return false;
}

void explainFailure(Journey& rig, const std::string& step) {
    ProgramRun* run = rig.run();
    if (!run) return;
    run->poll();
    const QImage picture = rig.picture(QStringLiteral("bench-failed"));
    std::fprintf(stderr, "journey: \"%s\" did not happen; the program %s\n", step.c_str(),
                 run->isRunning() ? "still runs" : ("exited with status " + std::to_string(run->exitCode())).c_str());
    const QStringList lines = run->log().split(u'\n', Qt::SkipEmptyParts);
    std::fprintf(stderr, "journey: the end of its log:\n");
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 30); i < lines.size(); ++i)
        std::fprintf(stderr, "  %s\n", lines[i].toStdString().c_str());
    if (run->isRunning()) std::fprintf(stderr, "journey: its accessibility tree:\n%s", rig.describe().c_str());
    if (!picture.isNull())
        std::fprintf(stderr, "journey: the screen is kept in %s\n", rig.folders().pictures.string().c_str());
}

struct Failure {
    std::string step;
};

struct Play {
    double windowFrameMs = 0;
    // The click → the player's load of the prepared stream (the demo indexer's search, 1.5 s by
    // design, comes first on a first play).
    double loadMs = 0;
    double pictureMs = 0;
    double longestStallMs = 0;
};

// Opens the series page from Home, presses Play (or Resume) and watches the screen until the test
// pattern shows; then closes the player and goes back Home.
std::variant<Play, Failure> playOnce(Journey& rig, ProgramRun& p) {
    const auto poster = rig.waitForNode(isPoster, 20s);
    if (!poster) return Failure{"the series poster on Home"};
    rig.click(*poster);
    // The page lays out as its details arrive (a resumed play relabels and moves the button): the
    // click goes where the button has stayed for a moment. The page's button resumes at its episode
    // ("Resume S1 · E1"); Home's hero, which the tree still shows under the page, says "Resume".
    const auto isPlay = [](const AccessibleNode& n) {
        return n.role == u"push button" && (n.name == u"Play" || n.name.startsWith(u"Resume "));
    };
    auto play = rig.waitForNode(isPlay, 20s);
    for (int look = 0; play && look < 50; ++look) {
        p.waitForOutput(150ms);
        const auto again = rig.waitForNode(isPlay, 5s);
        const bool settled = again && again->name == play->name && again->extents == play->extents;
        play = again;
        if (settled) break;
    }
    if (!play) return Failure{"the series page's Play button"};
    // What the page drew must not count: the strip shows no bars before the player does.
    if (showsTestPattern(rig.input().grab())) return Failure{"a screen without the test pattern before Play"};
    const auto clicked = rig.click(*play);
    const auto windowFrame = p.waitForPerf("player.window.firstFrame", clicked, 60s);
    if (!windowFrame) {
        rig.picture(QStringLiteral("bench-no-player"));
        return Failure{"the player window's first frame after a click on \"" + play->name.toStdString() + "\" at " +
                       std::to_string(play->extents.center().x()) + "," + std::to_string(play->extents.center().y())};
    }
    std::optional<Clock::time_point> shown;
    while (Clock::now() - clicked < 60s && p.isRunning()) {
        if (showsTestPattern(rig.input().grab())) {
            shown = Clock::now();
            break;
        }
        p.waitForOutput(5ms);
    }
    rig.picture(QStringLiteral("bench-playing"));
    if (!shown) return Failure{"the first video frame on the screen"};
    if (!p.waitForPerf("player.video.firstFrame", clicked, 5s)) return Failure{"the video item's first frame mark"};
    Play result{.windowFrameMs = millisecondsBetween(clicked, *windowFrame),
                .pictureMs = millisecondsBetween(clicked, *shown)};
    if (const auto load = p.waitForPerf("player.load", clicked, 1s))
        result.loadMs = millisecondsBetween(clicked, *load);
    p.poll();
    // With PELLORA_BENCH_TRACE set, the performance log between the click and the picture, timed
    // from the click: where the play's time went.
    if (std::getenv("PELLORA_BENCH_TRACE")) {
        for (const auto& line : p.perf()) {
            if (line.at < clicked || line.at > *shown + 100ms) continue;
            std::printf("journey: play +%6.0f ms %s\n", millisecondsBetween(clicked, line.at), line.text.c_str());
        }
        std::printf("journey: play +%6.0f ms the test pattern on the screen\n", millisecondsBetween(clicked, *shown));
    }
    for (const auto& line : p.perf()) {
        if (line.at < clicked || line.at > *shown + 100ms || !line.text.starts_with("stall ")) continue;
        result.longestStallMs = std::max(result.longestStallMs, std::strtod(line.text.c_str() + 6, nullptr));
    }
    if (!rig.closeWindow(kSeries)) return Failure{"closing the player window"};
    rig.pointAtMainWindow();
    rig.input().chord(QStringLiteral("ctrl+1"));
    return result;
}

// mpv on the demo's first episode, as a local file, on the same screen: start → its colour bars.
std::optional<double> mpvFirstFrame(Journey& rig, const fs::path& clip) {
    // What the last mpv drew must be gone first: the screen can keep a closed window's last frame
    // for a moment, which would count as this start's picture at once.
    for (const auto until = Clock::now() + 5s; Clock::now() < until && showsTestPattern(rig.input().grab());)
        std::this_thread::sleep_for(10ms);
    QProcess mpv;
    mpv.setProcessEnvironment(rig.environment());
    mpv.setStandardOutputFile(QProcess::nullDevice());
    mpv.setStandardErrorFile(QProcess::nullDevice());
    // "--gpu-sw" lets mpv use a software OpenGL as Qt does (under Xvfb there is no other).
    const auto started = Clock::now();
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw"), QStringLiteral("--no-terminal"),
               QStringLiteral("--pause=no"), QString::fromStdString(clip.string())});
    if (!mpv.waitForStarted(10000)) return std::nullopt;
    std::optional<double> shown;
    while (Clock::now() - started < 30s && mpv.state() == QProcess::Running) {
        if (showsTestPattern(rig.input().grab())) {
            shown = millisecondsBetween(started, Clock::now());
            break;
        }
        mpv.waitForFinished(5);
    }
    mpv.terminate();
    if (!mpv.waitForFinished(5000)) mpv.kill();
    mpv.waitForFinished(5000);
    return shown;
}

void journey(benchmark::State& state) {
    Journey* running = nullptr;
    // A step that did not happen is reported with what the program showed then: whether it still
    // ran, the end of its log and its accessibility tree, and a picture of the screen, kept in the
    // journey's folder.
    const auto fail = [&](const std::string& step) {
        failed = true;
        if (running) {
            keepLog(*running);
            explainFailure(*running, step);
        }
        state.SkipWithError(("this step did not happen: " + step).c_str());
    };
    const fs::path output = fs::temp_directory_path() / ("pellora-bench-journey-" + std::to_string(::getpid()));
    Journey rig(output);
    running = &rig;
    if (!rig.unavailable().isEmpty()) {
        fail(rig.unavailable().toStdString());
        return;
    }
    // PELLORA_PROGRAM names another build of the program to time.
    const QString program = qEnvironmentVariable("PELLORA_PROGRAM", QStringLiteral(PELLORA_PROGRAM));
    // The warm-up start makes the demo's clips and fills the caches; the timed ones find them.
    // Encoding the clips takes from seconds on a quiet machine to many minutes on a loaded one.
    if (!rig.launch(program, kDemo) || !rig.waitForNode(isPoster, 900s)) {
        fail("the demo library on the warm-up start");
        return;
    }
    std::vector<double> firstFrames, minimalFrames, controlsFrames, homes, homesAfterFrame, switches, titles, plays,
        stalls, loadsToPicture;
    double viewsAhead = 0, firstSwitch = 0, firstTitle = 0, firstPlay = 0, firstWindowFrame = 0, firstLoad = 0,
           before = 0, after = 0;
    std::vector<double> mpvFrames;
    for (auto _ : state) {
        if (!rig.launch(program, kDemo) || !rig.waitForNode(isPoster, 120s))
            return fail("the demo library after the warm-up start");
        ProgramRun& p = *rig.run();
        // What the first visits need is prepared once Home is drawn; a person's first click comes
        // later than that takes, so the journey waits for it, and reports how long it took.
        const auto ahead = p.waitForPerf("views.ahead", p.started(), 60s);
        if (!ahead) return fail("the views prepared ahead after Home was drawn");
        viewsAhead = millisecondsBetween(p.started(), *ahead);
        for (int run = 0; run < 3; ++run) {
            const auto sent = Clock::now();
            rig.input().chord(QStringLiteral("ctrl+3"));
            const auto drawn = p.waitForPerf("library.drawn", sent, 10s);
            if (!drawn) return fail("the movie library drawn after Ctrl+3");
            (run == 0 ? firstSwitch : switches.emplace_back()) = millisecondsBetween(sent, *drawn);
            rig.input().chord(QStringLiteral("ctrl+1"));
            p.waitForPerf("home.drawn", sent, 2s);
            rig.waitForNode(isPoster, 10s);
        }
        for (int run = 0; run < 3; ++run) {
            const auto poster = rig.waitForNode(isPoster, 10s);
            if (!poster) return fail("the series poster on Home");
            const auto clicked = rig.click(*poster);
            const auto drawn = p.waitForPerf("title.drawn", clicked, 10s);
            if (!drawn) return fail("the title page drawn");
            (run == 0 ? firstTitle : titles.emplace_back()) = millisecondsBetween(clicked, *drawn);
            if (std::getenv("PELLORA_BENCH_TRACE")) {
                for (const auto& line : p.perf()) {
                    if (line.at < clicked || line.at > *drawn) continue;
                    std::printf("journey: title page %d +%6.0f ms %s\n", run, millisecondsBetween(clicked, line.at),
                                line.text.c_str());
                }
            }
            rig.waitForName(QStringLiteral("Back"), 10s);
            rig.pointAtMainWindow();
            rig.input().chord(QStringLiteral("ctrl+1"));
        }
        before = residentMegabytes(p.pid());
        keepMemoryMap(p.pid(), "before-play");
        const char* playCount = std::getenv("PELLORA_BENCH_PLAYS");
        const int playRuns = playCount ? std::max(1, static_cast<int>(std::strtol(playCount, nullptr, 10))) : 3;
        for (int run = 0; run < playRuns; ++run) {
            const auto outcome = playOnce(rig, p);
            if (const auto* failure = std::get_if<Failure>(&outcome)) return fail(failure->step);
            const auto& play = std::get<Play>(outcome);
            if (run == 0) {
                firstPlay = play.pictureMs;
                firstWindowFrame = play.windowFrameMs;
                firstLoad = play.loadMs;
            } else {
                plays.push_back(play.pictureMs);
            }
            stalls.push_back(play.longestStallMs);
            if (play.loadMs > 0) loadsToPicture.push_back(play.pictureMs - play.loadMs);
            // mpv in turn with each play, on the clip the play streamed, once uncounted first.
            const fs::path clip = rig.folders().home / ".cache/Pellora/DemoSwarm/swarm/seed/single" /
                                  "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO.mp4";
            if (run == 0 && !mpvFirstFrame(rig, clip)) return fail("mpv's first frame of the demo clip");
            const auto mpv = mpvFirstFrame(rig, clip);
            if (!mpv) return fail("mpv's first frame of the demo clip");
            mpvFrames.push_back(*mpv);
            std::printf(
                "journey: play %d click → picture %.0f ms, load → picture %.0f ms, longest stall %.0f ms; "
                "mpv %.0f ms\n",
                run, play.pictureMs, play.loadMs > 0 ? play.pictureMs - play.loadMs : -1.0, play.longestStallMs, *mpv);
            std::fflush(stdout);
            rig.pointAtMainWindow();
        }
        const char* idle = std::getenv("PELLORA_BENCH_IDLE_SECONDS");
        const auto idleFor = std::chrono::seconds(idle ? std::strtol(idle, nullptr, 10) : 300);
        const auto idleStarted = Clock::now();
        const auto until = idleStarted + idleFor;
        // The resident memory through the idle, every 15 s: whether it has settled.
        auto nextSample = idleStarted;
        while (Clock::now() < until && p.isRunning()) {
            if (Clock::now() >= nextSample) {
                std::printf("journey: idle %3.0f s resident %.1f MB\n",
                            std::chrono::duration<double>(Clock::now() - idleStarted).count(),
                            residentMegabytes(p.pid()));
                std::fflush(stdout);
                nextSample += 15s;
            }
            p.waitForOutput(1000ms);
        }
        if (!p.isRunning()) return fail("the program running through the idle");
        after = residentMegabytes(p.pid());
        keepMemoryMap(p.pid(), "after-idle");
        keepLog(rig);
        // The timed starts come last, once the program the journey drove has gone.
        for (int run = 0; run < 3; ++run) {
            if (!rig.launch(program, kDemo, false)) return fail("a timed start");
            ProgramRun& timed = *rig.run();
            const auto frame = timed.waitForPerf("window.firstFrame", timed.started(), 30s);
            const auto home = timed.waitForPerf("home.drawn", timed.started(), 30s);
            if (!frame) return fail("the main window's first frame");
            if (!home) return fail("Home drawn");
            firstFrames.push_back(millisecondsBetween(timed.started(), *frame));
            homes.push_back(millisecondsBetween(timed.started(), *home));
            homesAfterFrame.push_back(millisecondsBetween(*frame, *home));
            // In turn with each start, the floor: a one-rectangle Qt Quick window.
            if (!rig.launch(QStringLiteral(PELLORA_MINIMAL_WINDOW), {}, false))
                return fail("the minimal window's start");
            ProgramRun& minimal = *rig.run();
            const auto minimalFrame = minimal.waitForPerf("window.firstFrame", minimal.started(), 30s);
            if (!minimalFrame) return fail("the minimal window's first frame");
            minimalFrames.push_back(millisecondsBetween(minimal.started(), *minimalFrame));
            if (!rig.launch(QStringLiteral(PELLORA_MINIMAL_WINDOW), {QStringLiteral("controls")}, false))
                return fail("the Controls window's start");
            ProgramRun& controls = *rig.run();
            const auto controlsFrame = controls.waitForPerf("window.firstFrame", controls.started(), 30s);
            if (!controlsFrame) return fail("the Controls window's first frame");
            controlsFrames.push_back(millisecondsBetween(controls.started(), *controlsFrame));
        }
    }
    state.counters["first_frame_ms"] = median(firstFrames);
    state.counters["minimal_window_first_frame_ms"] = median(minimalFrames);
    state.counters["first_frame_vs_minimal_window"] = median(firstFrames) / median(minimalFrames);
    state.counters["controls_window_first_frame_ms"] = median(controlsFrames);
    state.counters["first_frame_vs_controls_window"] = median(firstFrames) / median(controlsFrames);
    state.counters["home_drawn_ms"] = median(homes);
    state.counters["first_frame_to_home_drawn_ms"] = median(homesAfterFrame);
    state.counters["views_ahead_ms"] = viewsAhead;
    state.counters["first_switch_ms"] = firstSwitch;
    state.counters["switch_ms"] = median(switches);
    state.counters["first_title_page_ms"] = firstTitle;
    state.counters["title_page_ms"] = median(titles);
    state.counters["play_window_frame_ms"] = firstWindowFrame;
    state.counters["play_first_frame_ms"] = firstPlay;
    state.counters["play_first_load_ms"] = firstLoad;
    state.counters["play_again_first_frame_ms"] = plays.empty() ? firstPlay : median(plays);
    state.counters["play_longest_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["mpv_first_frame_ms"] = median(mpvFrames);
    state.counters["play_vs_mpv"] = firstPlay / median(mpvFrames);
    state.counters["play_again_vs_mpv"] = (plays.empty() ? firstPlay : median(plays)) / median(mpvFrames);
    if (!loadsToPicture.empty()) {
        state.counters["play_load_to_picture_ms"] = median(loadsToPicture);
        state.counters["play_load_to_picture_vs_mpv"] = median(loadsToPicture) / median(mpvFrames);
    }
    state.counters["rss_before_play_mb"] = before;
    state.counters["idle_rss_mb"] = after;
    state.counters["idle_rss_vs_before_play"] = after / before;
    rig.endRun();
    fs::remove_all(output);
}

}  // namespace

BENCHMARK(journey)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
