#pragma once
// The ways a stream session fails, each with the sentence shown to the user (`plainLanguage`,
// also the error's user message). Thrown as an exception; compared by case and payload.

#include <optional>
#include <string>

#include "base/Error.hpp"
#include "core/packs/EpisodeRef.hpp"

namespace pellora::engine {

class StreamControllerError : public base::Error {
public:
    enum class Kind {
        episodeNotInPack,             // the asked episode is not among those the torrent can play
        engine,                       // the torrent session or the stream server failed otherwise
        alreadyStarted,               // start or attach on a controller already started or stopped
        notStarted,                   // an episode change without a running stream
        metadataTimeout,              // the metadata did not arrive in time
        noPlayableFile,               // nothing of the torrent can stream the episode
        archiveStreamingUnsupported,  // the unit to play spans several files (archive volumes)
    };

    static StreamControllerError episodeNotInPack(core::EpisodeRef episode);
    // `text` describes the failure; it is kept as given and redacted wherever it is shown.
    static StreamControllerError engine(std::string text);
    static StreamControllerError alreadyStarted();
    static StreamControllerError notStarted();
    static StreamControllerError metadataTimeout();
    static StreamControllerError noPlayableFile();
    static StreamControllerError archiveStreamingUnsupported();

    Kind kind() const noexcept { return m_kind; }
    // The episode of `episodeNotInPack`.
    const std::optional<core::EpisodeRef>& episode() const noexcept { return m_episode; }
    // The raw text of `engine`; empty for the other cases.
    const std::string& text() const noexcept { return m_text; }

    // The sentence shown to the user.
    const std::string& plainLanguage() const noexcept { return userMessage(); }

    friend bool operator==(const StreamControllerError& a, const StreamControllerError& b) {
        return a.m_kind == b.m_kind && a.m_episode == b.m_episode && a.m_text == b.m_text;
    }

private:
    StreamControllerError(Kind kind, std::optional<core::EpisodeRef> episode, std::string text);

    Kind m_kind;
    std::optional<core::EpisodeRef> m_episode;
    std::string m_text;
};

// The sentence for each case; an `engine` text is trimmed and passed through the secret redactor.
std::string plainLanguageFor(StreamControllerError::Kind kind, const std::optional<core::EpisodeRef>& episode,
                             const std::string& text);

}  // namespace pellora::engine
