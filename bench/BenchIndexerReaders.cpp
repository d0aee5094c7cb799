// Reading speed of the indexer answer readers: a typical 100-item Torznab feed (about 300 KB), a
// 32 MiB feed, and a 32 MiB hostile LimeTorrents page (row openings without closing tags).
#include <string>

#include <benchmark/benchmark.h>

#include "core/indexers/BuiltInProviderResults.hpp"
#include "core/indexers/TorznabResultParser.hpp"

namespace {

// Builds synthetic indexer answers in memory and times the parsers over them. Each document is
// finished before its timed loop starts, so the figures cover parsing and the release of the
// parsed result, not the building of the input. The two feed benchmarks share one loop, which also
// reports throughput; the page benchmark runs its own and reports time alone.
std::string feedItem(int n) {
    const std::string id = std::to_string(n);
    return "<item><title>The.Show.S01E" + id +
           ".1080p.WEB.h264-GRP</title>"
           "<guid>https://tracker.test/details/" +
           id +
           "</guid>"
           "<link>https://tracker.test/dl/" +
           id +
           ".torrent?passkey=0123456789abcdef</link>"
           "<comments>https://tracker.test/details/" +
           id +
           "</comments>"
           "<pubDate>Sat, 14 Mar 2026 10:00:00 +0000</pubDate><size>1500000000</size>"
           "<description>" +
           std::string(2200, 'd') +
           "</description>"
           "<category>5000</category><category>5040</category>"
           "<enclosure url=\"https://tracker.test/dl/" +
           id +
           ".torrent\" length=\"1500000000\" type=\"application/x-bittorrent\"/>"
           "<torznab:attr name=\"category\" value=\"5040\"/><torznab:attr name=\"seeders\" value=\"42\"/>"
           "<torznab:attr name=\"peers\" value=\"50\"/><torznab:attr name=\"infohash\" "
           "value=\"c12fe1c06bba254a9dc9f519b335aa7c1367a88a\"/>"
           "<torznab:attr name=\"imdbid\" value=\"0944947\"/><torznab:attr name=\"downloadvolumefactor\" "
           "value=\"1\"/></item>\n";
}

std::string feed(std::size_t bytes) {
    std::string body =
        "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>";
    // The size is checked before each append, so the body passes `bytes` by less than one item;
    // the closing tags come on top of that.
    for (int n = 0; body.size() < bytes; ++n) body += feedItem(n);
    return body + "</channel></rss>";
}

void parseFeed(benchmark::State& state, const std::string& body) {
    const auto id = pellora::base::Uuid::random();
    for (auto _ : state) {
        auto parsed = pellora::core::TorznabResultParser::parse(body, id, "Bench");
        benchmark::DoNotOptimize(parsed);
    }
    // The library wants the total over the whole run and divides it by the elapsed time itself. It
    // is set after the loop, when the iteration count is final.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_TorznabFeed100Items(benchmark::State& state) {
    std::string body = "<rss><channel>";
    for (int n = 0; n < 100; ++n) body += feedItem(n);
    body += "</channel></rss>";
    parseFeed(state, body);
}
BENCHMARK(BM_TorznabFeed100Items)->Unit(benchmark::kMillisecond);

void BM_TorznabFeed32MiB(benchmark::State& state) { parseFeed(state, feed(32u << 20)); }
BENCHMARK(BM_TorznabFeed32MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LimeTorrentsHostile32MiB(benchmark::State& state) {
    std::string page;
    while (page.size() < (32u << 20)) page += "<tr <td><a href='x.torrent'>";
    // The only closing row tag stands after some 1.2 million openings of 28 bytes each. A reader
    // that looked for the end of the row afresh from each opening would scan to the end of the
    // page every time, and its time would grow with the square of the size.
    page += "</tr><p>search results</p>";
    const auto base = *pellora::base::Url::parse("https://lime.test/");
    for (auto _ : state) {
        auto releases = pellora::core::parseLimeTorrentsPage(page, pellora::base::Uuid(), "Lime", base);
        benchmark::DoNotOptimize(releases);
    }
}
BENCHMARK(BM_LimeTorrentsHostile32MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
