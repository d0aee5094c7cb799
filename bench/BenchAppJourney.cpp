// The program as a person meets it, timed from its performance log and the screen: process start →
// the main window's first frame and → home drawn (demo mode, fixture metadata), a destination switch
// (Ctrl+3 → the movie library computed), opening a title page (click → its load), Play → the first
// video frame seen on the screen, and the resident memory after a long idle on Home (five minutes;
// PELLORA_BENCH_IDLE_SECONDS changes it). Runs the real `pellora` under a private Xvfb and D-Bus
// session with the window tests' driver. Goals: 400 ms, 1 s, 100 ms, 150 ms, 1 s and 250 MB.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "e2e/window/WindowDriver.hpp"

namespace {

using namespace pellora::test::window;
namespace fs = std::filesystem;

const QStringList kDemo{QStringLiteral("-demoSwarm"),      QStringLiteral("true"),
                        QStringLiteral("-tmdbFixtures"),   QStringLiteral("true"),
                        QStringLiteral("-hasSeenWelcome"), QStringLiteral("true")};

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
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

bool isPoster(const AccessibleNode& node, const QString& name) {
    return node.role == u"push button" && node.name == name;
}

void journey(benchmark::State& state) {
    const fs::path output = fs::temp_directory_path() / ("pellora-bench-journey-" + std::to_string(::getpid()));
    Journey rig(output);
    if (!rig.unavailable().isEmpty()) {
        state.SkipWithError(rig.unavailable().toStdString().c_str());
        return;
    }
    // PELLORA_PROGRAM names another build of the program to time.
    const QString program = qEnvironmentVariable("PELLORA_PROGRAM", QStringLiteral(PELLORA_PROGRAM));
    const QString series = QStringLiteral("Pellora Test Pattern");
    // The first start makes the demo's clips; the timed ones find them.
    if (!rig.launch(program, kDemo) || !rig.waitForNode([&](const auto& n) { return isPoster(n, series); }, 300s)) {
        state.SkipWithError("the program never showed the demo library on its first start");
        return;
    }
    std::vector<double> firstFrames, homes, switches, titles, plays;
    double resident = 0;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            if (!rig.launch(program, kDemo, false)) break;
            ProgramRun& p = *rig.run();
            const auto frame = p.waitForPerf("window.firstFrame", p.started(), 30s);
            const auto home = p.waitForPerf("home.drawn", p.started(), 30s);
            if (frame) firstFrames.push_back(millisecondsBetween(p.started(), *frame));
            if (home) homes.push_back(millisecondsBetween(p.started(), *home));
        }
        if (!rig.launch(program, kDemo) || !rig.waitForNode([&](const auto& n) { return isPoster(n, series); }, 120s)) {
            state.SkipWithError("the program never showed the demo library after the timed starts");
            return;
        }
        ProgramRun& p = *rig.run();
        for (int run = 0; run < 3; ++run) {
            const auto sent = Clock::now();
            rig.input().chord(QStringLiteral("ctrl+3"));
            if (const auto computed = p.waitForPerf("LibraryScreen.recompute", sent, 10s))
                switches.push_back(millisecondsBetween(sent, *computed));
            rig.input().chord(QStringLiteral("ctrl+1"));
            p.waitForPerf("home.drawn", sent, 2s);
            rig.waitForNode([&](const auto& n) { return isPoster(n, series); }, 10s);
        }
        for (int run = 0; run < 3; ++run) {
            const auto poster = rig.waitForNode([&](const auto& n) { return isPoster(n, series); }, 10s);
            if (!poster) break;
            const auto clicked = Clock::now();
            rig.click(*poster);
            if (const auto loaded = p.waitForPerf("TitleDetail.load", clicked, 10s))
                titles.push_back(millisecondsBetween(clicked, *loaded));
            rig.waitForName(QStringLiteral("Back"), 10s);
            rig.pointAtMainWindow();
            rig.input().chord(QStringLiteral("ctrl+1"));
        }
        // Play from the series page, then watch the player window for the test pattern.
        if (const auto poster = rig.waitForNode([&](const auto& n) { return isPoster(n, series); }, 10s)) {
            rig.click(*poster);
            const auto play = rig.waitForNode(
                [](const auto& n) {
                    return n.role == u"push button" && (n.name == u"Play" || n.name.startsWith(u"Resume"));
                },
                15s);
            if (play) {
                const auto clicked = Clock::now();
                rig.click(*play);
                const QRect area(400, 330, 520, 160);
                while (Clock::now() - clicked < 60s) {
                    // The video shows in the player window, over the page that opened it.
                    if (rig.input().windowsTitled(series).empty()) {
                        p.waitForOutput(10ms);
                        continue;
                    }
                    const PictureFacts facts = pictureFacts(rig.input().grab(area), QRect(0, 0, 520, 160));
                    if (facts.lit > 0.2 && facts.colours >= 6) {
                        plays.push_back(millisecondsBetween(clicked, Clock::now()));
                        break;
                    }
                    p.waitForOutput(10ms);
                }
                rig.picture(QStringLiteral("bench-playing"));
                rig.closeWindow(series);
            }
        }
        rig.pointAtMainWindow();
        rig.input().chord(QStringLiteral("ctrl+1"));
        const char* idle = std::getenv("PELLORA_BENCH_IDLE_SECONDS");
        const auto idleFor = std::chrono::seconds(idle ? std::strtol(idle, nullptr, 10) : 300);
        const auto until = Clock::now() + idleFor;
        while (Clock::now() < until && p.isRunning()) p.waitForOutput(1000ms);
        resident = residentMegabytes(p.pid());
    }
    state.counters["first_frame_ms"] = median(firstFrames);
    state.counters["home_drawn_ms"] = median(homes);
    state.counters["switch_ms"] = median(switches);
    state.counters["title_page_ms"] = median(titles);
    state.counters["play_first_frame_ms"] = median(plays);
    state.counters["idle_rss_mb"] = resident;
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
    return 0;
}
