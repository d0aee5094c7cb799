#pragma once
// Why a play ended without a stream: no enabled indexer, nothing found, nothing suitable, or every
// release tried failed. Its user message is the sentence shown in the final status. A plain value.

#include <cstdint>
#include <string>

#include "base/Error.hpp"

namespace pellora::engine {

class PlayPipelineError : public base::Error {
public:
    enum class Kind { noResults, nothingSuitable, allAttemptsFailed, noIndexers };
    // What a play looked for, as the sentence names it.
    enum class Sought { episode, movie };

    static PlayPipelineError noResults(std::int64_t indexersSearched, std::int64_t indexersFailed);
    static PlayPipelineError nothingSuitable(std::int64_t found, std::string summary, Sought sought);
    static PlayPipelineError allAttemptsFailed(std::int64_t attempts, std::string lastReason);
    static PlayPipelineError noIndexers();

    Kind kind() const noexcept { return m_kind; }
    // noResults: indexers searched and failed; nothingSuitable: found and whether a movie was sought
    // (1) or an episode (0); allAttemptsFailed: attempts.
    std::int64_t first() const noexcept { return m_first; }
    std::int64_t second() const noexcept { return m_second; }
    // nothingSuitable: the rejection summary; allAttemptsFailed: the last failure's sentence.
    const std::string& text() const noexcept { return m_text; }

    const std::string& plainLanguage() const noexcept { return userMessage(); }

    friend bool operator==(const PlayPipelineError& a, const PlayPipelineError& b) {
        return a.m_kind == b.m_kind && a.m_first == b.m_first && a.m_second == b.m_second && a.m_text == b.m_text;
    }

private:
    PlayPipelineError(Kind kind, std::int64_t first, std::int64_t second, std::string text);

    Kind m_kind;
    std::int64_t m_first = 0;
    std::int64_t m_second = 0;
    std::string m_text;
};

}  // namespace pellora::engine
