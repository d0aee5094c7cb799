/*
 * Turns a failure kind and its payload into one English sentence for the user, and builds error
 * values that carry it. The factories fix which payload goes with which kind and all go through
 * the private constructor, which gives the base class the sentence and the raw text separately.
 * The same free function serves both the constructor and errorDescription(), so the two wordings
 * cannot drift apart.
 */
#include "core/metadata/MetadataError.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace pellora::core {

// Reads only the arguments that belong to `kind`: the wait for rateLimited, status and text for
// server, text alone for invalidRequest and unknown. The rest are ignored.
std::string metadataErrorSentence(MetadataError::Kind kind, const std::optional<double>& retryAfter,
                                  std::int64_t status, const std::optional<std::string>& text) {
    using Kind = MetadataError::Kind;
    // There is no default label; a value outside the enumerators falls through to the general
    // sentence at the end.
    switch (kind) {
        case Kind::rateLimited: {
            // A wait that is no finite whole number of seconds reads like no wait at all.
            if (retryAfter && std::isfinite(*retryAfter)) {
                // Rounds up so that the user is not told to return too early: a wait of 1.2
                // becomes 2 seconds.
                const double seconds = std::ceil(*retryAfter);
                // Keeps the cast below defined, because a double beyond the range of std::int64_t
                // (about 9.22e18) must not be converted.
                if (seconds >= -9.2e18 && seconds <= 9.2e18) {
                    return fmt::format("TMDB is asking us to slow down. Try again in about {} seconds.",
                                       static_cast<std::int64_t>(seconds));
                }
            }
            return "TMDB is asking us to slow down. Try again in a moment.";
        }
        case Kind::server:
            if (text) return fmt::format("TMDB had a problem (error {}): {}", status, *text);
            return fmt::format("TMDB had a problem (error {}).", status);
        case Kind::decoding:
            // The detail text is left out on purpose here; it stays reachable through text().
            return "TMDB sent back something unexpected that we couldn't read.";
        case Kind::invalidRequest:
            return "That request couldn't be built: " + text.value_or("");
        case Kind::unknown:
            return "Something went wrong talking to TMDB: " + text.value_or("");
        case Kind::invalidAPIKey:
            return "TMDB rejected your API key. Check the key in Settings and try again.";
        case Kind::notFound:
            return "TMDB doesn't have anything matching that.";
        case Kind::offline:
            return "You appear to be offline, so TMDB couldn't be reached.";
    }
    return "Something went wrong talking to TMDB.";
}

// The base class is initialised first, so it still sees `text` intact; `text` may be moved only in
// the last initialiser.
MetadataError::MetadataError(Kind kind, std::optional<double> retryAfter, std::int64_t status,
                             std::optional<std::string> text)
    : base::Error(metadataErrorSentence(kind, retryAfter, status, text), text.value_or("")),
      m_kind(kind),
      m_retryAfter(retryAfter),
      m_status(status),
      m_text(std::move(text)) {}

// Stores 429 as the status although the sentence never shows it, so status() and equality see it.
MetadataError MetadataError::rateLimited(std::optional<double> retryAfter) {
    return {Kind::rateLimited, retryAfter, 429, std::nullopt};
}
MetadataError MetadataError::server(std::int64_t status, std::optional<std::string> message) {
    return {Kind::server, std::nullopt, status, std::move(message)};
}
// A status of 0 marks the kinds that carry no HTTP status.
MetadataError MetadataError::decoding(std::string detail) {
    return {Kind::decoding, std::nullopt, 0, std::move(detail)};
}
MetadataError MetadataError::invalidRequest(std::string path) {
    return {Kind::invalidRequest, std::nullopt, 0, std::move(path)};
}
MetadataError MetadataError::unknown(std::string description) {
    return {Kind::unknown, std::nullopt, 0, std::move(description)};
}
MetadataError MetadataError::invalidAPIKey() { return {Kind::invalidAPIKey, std::nullopt, 0, std::nullopt}; }
MetadataError MetadataError::notFound() { return {Kind::notFound, std::nullopt, 0, std::nullopt}; }
MetadataError MetadataError::offline() { return {Kind::offline, std::nullopt, 0, std::nullopt}; }

std::string MetadataError::errorDescription() const {
    return metadataErrorSentence(m_kind, m_retryAfter, m_status, m_text);
}

}  // namespace pellora::core
