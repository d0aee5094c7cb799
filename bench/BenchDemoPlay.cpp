// The time from beginning a play of the demo series' first episode to its ready loopback stream:
// search through the demo indexer, judging, the magnet's metadata from the loopback seeder, and the
// head, tail and buffer the readiness rule asks for. Every iteration downloads afresh.

#include <chrono>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "../tests/e2e/DemoPlayRig.hpp"

namespace {

using pellora::engine::e2e::DemoPlayRig;

void BM_DemoPlayBeginToReady(benchmark::State& state) {
    DemoPlayRig rig(false);
    const auto request = rig.episodeRequest(1);
    for (auto _ : state) {
        const auto stream = rig.awaitStream(rig.pipeline->begin(request));
        state.PauseTiming();
        rig.await(stream.control.stop({.removeTorrent = true, .deleteFiles = true}));
        // The demo indexer, like every indexer record, allows one search a second after a burst of
        // two: waiting here gives it back its token, so an iteration times one play and not the
        // indexer's rate limit.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DemoPlayBeginToReady)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace
