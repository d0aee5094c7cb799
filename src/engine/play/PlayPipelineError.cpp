/*
 * Turns the reason a play failed into the sentence the user reads. Each factory packs its facts
 * into two integers and a text, and the constructor words them through `sentence` once, when the
 * error is made. What the integers mean depends on the kind, so a factory and its case in
 * `sentence` must change together.
 */
#include "engine/play/PlayPipelineError.hpp"

#include <utility>

#include <fmt/format.h>

namespace pellora::engine {
namespace {

std::string sentence(PlayPipelineError::Kind kind, std::int64_t first, std::int64_t second, const std::string& text) {
    switch (kind) {
        case PlayPipelineError::Kind::noIndexers:
            return "Add an indexer in Settings so Pellora has somewhere to look.";
        case PlayPipelineError::Kind::noResults:
            // With 3 indexers searched and 3 failed this reads as no answer; with 2 of 3 failed it
            // falls through to the empty-result sentence. The test for a positive count keeps 0
            // searched and 0 failed from matching.
            if (second > 0 && second == first)
                return "Your indexers didn't answer. Check them in Settings and try again.";
            return "Couldn't find anything to play. Your indexers returned no releases for this title.";
        case PlayPipelineError::Kind::nothingSuitable:
            return fmt::format(
                "Found {} release{}, but none matched this {} ({}). Try adjusting the quality profile or picking a "
                "release from search.",
                first, first == 1 ? "" : "s", second == 1 ? "movie" : "episode", text);
        case PlayPipelineError::Kind::allAttemptsFailed:
            // The last reason follows after a space and replaces the general advice, which appears
            // only when that reason is empty.
            return fmt::format("Tried {} release{} but none of them could be played right now.{}", first,
                               first == 1 ? "" : "s",
                               text.empty() ? std::string(" Try again later or choose another quality.") : " " + text);
    }
    return {};
}

}  // namespace

// The base is initialised first and only reads `text`, so moving it into `m_text` afterwards is
// sound.
PlayPipelineError::PlayPipelineError(Kind kind, std::int64_t first, std::int64_t second, std::string text)
    : Error(sentence(kind, first, second, text)),
      m_kind(kind),
      m_first(first),
      m_second(second),
      m_text(std::move(text)) {}

PlayPipelineError PlayPipelineError::noResults(std::int64_t indexersSearched, std::int64_t indexersFailed) {
    return {Kind::noResults, indexersSearched, indexersFailed, {}};
}
PlayPipelineError PlayPipelineError::nothingSuitable(std::int64_t found, std::string summary, Sought sought) {
    // Stores 1 for a movie and 0 for an episode, the flag `sentence` reads back to pick its noun.
    return {Kind::nothingSuitable, found, sought == Sought::movie ? 1 : 0, std::move(summary)};
}
PlayPipelineError PlayPipelineError::allAttemptsFailed(std::int64_t attempts, std::string lastReason) {
    return {Kind::allAttemptsFailed, attempts, 0, std::move(lastReason)};
}
PlayPipelineError PlayPipelineError::noIndexers() { return {Kind::noIndexers, 0, 0, {}}; }

}  // namespace pellora::engine
