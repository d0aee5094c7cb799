// Cost of the text operations that run once per release name or list entry.
#include <string>

#include <benchmark/benchmark.h>

#include "base/text/CanonicalText.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace {

// Pure ASCII is already in NFC, so normalizing it has nothing to compose. kAccented is the
// counterpart: its literal is split before the last "e" because a hex escape takes in every hex
// digit after it, and \x81e would be one value too large for a char.
const std::string kAscii = "The.Show.Title.S01E02.1080p.WEB-DL.DDP5.1.H.264-GROUP";
const std::string kAccented =
    "Ame\xCC\x81lie.2001.Cr\xC3\xA8me.Bru\xCC\x82le\xCC\x81"
    "e.1080p.BluRay.x264";

// The input is well-formed UTF-8, so this times a repair that finds nothing to mend.
void BenchRepairValid(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pellora::base::repairUtf8(kAccented));
}
BENCHMARK(BenchRepairValid);

void BenchNfcAscii(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pellora::base::toNfc(kAscii));
}
BENCHMARK(BenchNfcAscii);

// Three letters here carry a separate combining mark (e, u and e), while the è is already one code
// point, so composition has both cases to handle.
void BenchNfcDecomposed(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pellora::base::toNfc(kAccented));
}
BENCHMARK(BenchNfcDecomposed);

void BenchFoldCaseAndDiacritics(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pellora::base::foldCaseAndDiacritics(kAccented));
}
BENCHMARK(BenchFoldCaseAndDiacritics);

void BenchGraphemeClusters(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pellora::base::graphemeClusters(kAccented));
}
BENCHMARK(BenchGraphemeClusters);

void BenchCompareNumerically(benchmark::State& state) {
    // Equal to kAscii up to "S01E", then 10 against 02, so the difference lies well into the
    // string.
    const std::string other = "The.Show.Title.S01E10.1080p.WEB-DL.DDP5.1.H.264-GROUP";
    for (auto _ : state) benchmark::DoNotOptimize(pellora::base::compareNumerically(kAscii, other));
}
BENCHMARK(BenchCompareNumerically);

void BenchCanonicalHash(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pellora::base::canonicalHash(kAccented));
}
BENCHMARK(BenchCanonicalHash);

}  // namespace
