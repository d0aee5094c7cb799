// The search screen's merge on every keystroke: 1,000 library titles and 20 catalogue hits ranked
// for the query typed so far (goal: at most 2 ms a keystroke).
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/browse/BrowseDataShaping.hpp"

namespace {

// The merge knows nothing of this type: it reads the id and title through the two functions passed
// with the lists.
struct Hit {
    std::string id;
    std::string title;
};

// The prefix keeps the ids of the two lists apart ("lib:0" and "movie:0"), and the seed gives each
// list its own repeatable titles.
std::vector<Hit> hits(std::size_t count, const char* prefix, unsigned seed) {
    // The accented letters are spelled as UTF-8 bytes. A hex escape runs on over any hex digits
    // that follow, so a word with a letter from a to f right after the escape would need its
    // literal split.
    static const char* words[] = {"the",      "long",          "orbit",       "harbour", "lights", "quiet",
                                  "meridian", "paper",         "dune",        "tigers",  "north",  "bound",
                                  "salt",     "am\xC3\xA9lie", "caf\xC3\xA9", "night",   "city",   "river",
                                  "stone",    "echo",          "crown",       "empire",  "return"};
    std::mt19937 random(seed);
    std::vector<Hit> list;
    for (std::size_t i = 0; i < count; ++i) {
        std::string title;
        // Two to five words.
        const int n = 2 + static_cast<int>(random() % 4);
        for (int w = 0; w < n; ++w) {
            if (w) title += ' ';
            title += words[random() % std::size(words)];
        }
        list.push_back({prefix + std::to_string(i), std::move(title)});
    }
    return list;
}

void BM_MergeSearchKeystroke(benchmark::State& state) {
    const auto library = hits(1000, "lib:", 1);
    const auto catalogue = hits(20, "movie:", 2);
    // One query growing letter by letter, trailing space included, then a second typed without the
    // accent its word carries in the list.
    const std::vector<std::string> typed{"d", "du", "dun", "dune", "dune ", "dune n", "dune ni", "am", "ame", "amel"};
    std::size_t keystroke = 0;
    for (auto _ : state) {
        // The tenth query is followed by the first again, so the time is a mean over all ten. Both
        // functions return copies, so copying those strings counts towards it.
        const auto merged = pellora::core::BrowseDataShaping::mergeSearch(
            library, catalogue, typed[keystroke++ % typed.size()], [](const Hit& h) { return h.id; },
            [](const Hit& h) { return h.title; });
        benchmark::DoNotOptimize(merged.data());
    }
}
BENCHMARK(BM_MergeSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
