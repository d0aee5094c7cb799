/*
 * Builds the exceptions a stream session throws and the sentences that go with them. The factory
 * functions are the way in: each fixes the kind and passes only the payload that kind carries, and
 * the constructor derives both the user's sentence and the technical detail from it. Only an
 * engine failure brings text from elsewhere, so only there is redaction needed.
 */
#include "engine/stream/StreamControllerError.hpp"

#include "base/SecretRedactor.hpp"
#include "base/text/Text.hpp"

namespace pellora::engine {

std::string plainLanguageFor(StreamControllerError::Kind kind, const std::optional<core::EpisodeRef>& episode,
                             const std::string& text) {
    using Kind = StreamControllerError::Kind;
    switch (kind) {
        case Kind::episodeNotInPack:
            return "This release doesn't include " + (episode ? episode->description() : std::string()) + ".";
        case Kind::engine: {
            // Text made only of whitespace counts as empty; otherwise the sentence would show a
            // pair of brackets with nothing in them.
            const std::string_view trimmed = base::trimWhitespaceAndNewlines(text);
            if (trimmed.empty()) return "The download engine ran into a problem. Try another version.";
            return "The download engine ran into a problem (" + base::SecretRedactor::redact(trimmed, {}) +
                   "). Try another version.";
        }
        case Kind::alreadyStarted:
            return "This stream is already running.";
        case Kind::notStarted:
            return "This stream hasn't started yet.";
        case Kind::metadataTimeout:
            return "Couldn't find anyone sharing this release. Try another version.";
        case Kind::noPlayableFile:
            return "This release doesn't seem to contain anything playable.";
        case Kind::archiveStreamingUnsupported:
            return "This release is packed in archives, which can't be played while downloading yet.";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return {};
}

namespace {

std::string technicalDetailFor(StreamControllerError::Kind kind, const std::string& text) {
    if (kind != StreamControllerError::Kind::engine) return {};
    return base::SecretRedactor::redact(base::trimWhitespaceAndNewlines(text), {});
}

}  // namespace

// The base class is initialised before the members, so both calls read `text` while it is still
// whole; it is moved into m_text last. The stored text stays unredacted, while the sentence and
// the detail made from it are redacted.
StreamControllerError::StreamControllerError(Kind kind, std::optional<core::EpisodeRef> episode, std::string text)
    : base::Error(plainLanguageFor(kind, episode, text), technicalDetailFor(kind, text)),
      m_kind(kind),
      m_episode(episode),
      m_text(std::move(text)) {}

StreamControllerError StreamControllerError::episodeNotInPack(core::EpisodeRef episode) {
    return {Kind::episodeNotInPack, episode, {}};
}
StreamControllerError StreamControllerError::engine(std::string text) {
    return {Kind::engine, std::nullopt, std::move(text)};
}
StreamControllerError StreamControllerError::alreadyStarted() { return {Kind::alreadyStarted, std::nullopt, {}}; }
StreamControllerError StreamControllerError::notStarted() { return {Kind::notStarted, std::nullopt, {}}; }
StreamControllerError StreamControllerError::metadataTimeout() { return {Kind::metadataTimeout, std::nullopt, {}}; }
StreamControllerError StreamControllerError::noPlayableFile() { return {Kind::noPlayableFile, std::nullopt, {}}; }
StreamControllerError StreamControllerError::archiveStreamingUnsupported() {
    return {Kind::archiveStreamingUnsupported, std::nullopt, {}};
}

}  // namespace pellora::engine
