/*
 * Turns a failure kind and its payload into a finished error value: a sentence for the user and a
 * line for diagnostics. The named factories fill the slots their kind uses and pass zero, empty or
 * absent for the rest; they meet in the private constructor, which calls the two formatting
 * helpers. Both sentences are built once, at that point, so changing a payload means constructing
 * a new error, as redacted does. The retry and health predicates look at the kind alone.
 */
#include "core/indexers/IndexerError.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/SecretRedactor.hpp"
#include "base/Url.hpp"

namespace pellora::core {

namespace {

using Kind = IndexerError::Kind;

// The user sees the payload only for kinds that append it here; authentication, network and
// malformed-response details are left to the technical detail. The switch has no default, so a
// compiler that checks enum switches can point out a new kind without a sentence.
std::string userMessageFor(Kind kind, const std::string& text, std::int64_t code, const std::optional<double>& wait) {
    switch (kind) {
        case Kind::invalidConfiguration:
            return "This indexer isn't set up correctly. " + text;
        case Kind::authenticationFailed:
            return "The indexer didn't accept your API key. Check the key in this indexer's settings.";
        case Kind::rateLimited: {
            // An absent, NaN, negative or sub-second wait gets no figure. NaN needs its own test
            // because it compares false with everything, so the last comparison would let it
            // through.
            if (!wait || std::isnan(*wait) || *wait < 1) {
                return "The indexer asked Pellora to slow down. Try again in a moment.";
            }
            // Rounding up avoids naming too short a wait: 1.2 reads as 2 seconds.
            const double seconds = std::ceil(*wait);
            // A signed 64-bit integer ends just above 9.22e18 and casting a larger double is
            // undefined, so huge and infinite waits must leave before the cast.
            if (seconds >= 9.2e18) {
                return "The indexer asked Pellora to slow down. Try again much later.";
            }
            return fmt::format("The indexer asked Pellora to slow down. Try again in about {} seconds.",
                               static_cast<std::int64_t>(seconds));
        }
        case Kind::serverError:
            return fmt::format("The indexer is having problems right now (error {}). Try again in a few minutes.",
                               code);
        case Kind::httpStatus:
            if (code == 403) {
                return "The indexer refused the connection. It may be blocking automated requests or need a login.";
            }
            if (code == 404) return "Pellora couldn't find an indexer at that address. Check the URL and API path.";
            return fmt::format("The indexer gave an unexpected answer (error {}).", code);
        case Kind::network:
            return "Pellora couldn't reach the indexer. Check your connection and the indexer's address.";
        case Kind::malformedResponse:
            return "The indexer sent a reply Pellora couldn't read. The address may point to a web page instead of "
                   "the Torznab API.";
        case Kind::apiError:
            // The order of these tests decides the wording. Code 201 gets the search sentence and
            // 910 its own whatever the text says; other codes show the text, and the bare number
            // appears only when the text is empty.
            if (code >= 200 && code <= 299) return "The indexer didn't understand the search request. " + text;
            if (code == 910) return "The indexer's API is switched off. Enable it on the indexer and try again.";
            if (!text.empty()) return "The indexer reported a problem: " + text;
            return fmt::format("The indexer reported an error (code {}).", code);
        case Kind::unsupportedSearch:
            return "This indexer can't run that kind of search. " + text;
        case Kind::timeout:
            return "The indexer took too long to answer.";
        case Kind::responseTooLarge:
            return "The indexer's answer was unusually large, so Pellora ignored it.";
        case Kind::challengeSolverFailed:
            return "FlareSolverr couldn't complete the browser challenge. Check that it's running and try again.";
        case Kind::cancelled:
            return "The search was cancelled.";
    }
    return {};
}

// Keeps whole values recognizable as doubles: 30 becomes "30.0". Looking for "e" and "n" as well
// as the point leaves exponent forms, "inf" and "nan" without a suffix.
std::string shortestDouble(double value) {
    auto text = fmt::format("{}", value);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

// Each line starts with the name of the kind, and it carries the payload even where the user
// sentence leaves it out, as for network.
std::string technicalDetailFor(Kind kind, const std::string& text, std::int64_t code,
                               const std::optional<double>& wait) {
    switch (kind) {
        case Kind::invalidConfiguration:
            return "invalidConfiguration: " + text;
        case Kind::authenticationFailed:
            return "authenticationFailed: " + text;
        case Kind::rateLimited:
            return "rateLimited (retryAfter: " + (wait ? shortestDouble(*wait) : std::string("none")) + ")";
        case Kind::serverError:
            return fmt::format("serverError: HTTP {}", code);
        case Kind::httpStatus:
            return fmt::format("httpStatus: HTTP {}", code);
        case Kind::network:
            return "network: " + text;
        case Kind::malformedResponse:
            return "malformedResponse: " + text;
        case Kind::apiError:
            return fmt::format("apiError {}: {}", code, text);
        case Kind::unsupportedSearch:
            return "unsupportedSearch: " + text;
        case Kind::timeout:
            return "timeout";
        case Kind::responseTooLarge:
            return "responseTooLarge";
        case Kind::challengeSolverFailed:
            return "challengeSolverFailed";
        case Kind::cancelled:
            return "cancelled";
    }
    return {};
}

}  // namespace

// Private, so outside code has to go through the factories, which keep the slots a kind doesn't
// use at their neutral values.
IndexerError::IndexerError(Kind kind, std::string text, std::int64_t code, std::optional<double> retryAfter)
    : base::Error(userMessageFor(kind, text, code, retryAfter), technicalDetailFor(kind, text, code, retryAfter)),
      m_kind(kind),
      m_text(base::maskUserInfo(text)),
      m_code(code),
      m_retryAfter(retryAfter) {}

IndexerError IndexerError::invalidConfiguration(std::string message) {
    return {Kind::invalidConfiguration, std::move(message), 0, std::nullopt};
}
IndexerError IndexerError::authenticationFailed(std::string detail) {
    return {Kind::authenticationFailed, std::move(detail), 0, std::nullopt};
}
IndexerError IndexerError::rateLimited(std::optional<double> retryAfter) {
    return {Kind::rateLimited, {}, 0, retryAfter};
}
IndexerError IndexerError::serverError(std::int64_t status) { return {Kind::serverError, {}, status, std::nullopt}; }
IndexerError IndexerError::httpStatus(std::int64_t status) { return {Kind::httpStatus, {}, status, std::nullopt}; }
IndexerError IndexerError::network(std::string message) { return {Kind::network, std::move(message), 0, std::nullopt}; }
IndexerError IndexerError::malformedResponse(std::string message) {
    return {Kind::malformedResponse, std::move(message), 0, std::nullopt};
}
IndexerError IndexerError::apiError(std::int64_t code, std::string description) {
    return {Kind::apiError, std::move(description), code, std::nullopt};
}
IndexerError IndexerError::unsupportedSearch(std::string message) {
    return {Kind::unsupportedSearch, std::move(message), 0, std::nullopt};
}
IndexerError IndexerError::timeout() { return {Kind::timeout, {}, 0, std::nullopt}; }
IndexerError IndexerError::responseTooLarge() { return {Kind::responseTooLarge, {}, 0, std::nullopt}; }
IndexerError IndexerError::challengeSolverFailed() { return {Kind::challengeSolverFailed, {}, 0, std::nullopt}; }
IndexerError IndexerError::cancelled() { return {Kind::cancelled, {}, 0, std::nullopt}; }

// Redaction comes first so that both branches store the redacted text. The number is dropped for
// credential failures: 101 becomes an authenticationFailed error whose code() is 0.
IndexerError IndexerError::fromAPIError(std::int64_t code, std::string description) {
    auto redacted = base::SecretRedactor::redactQueryValues(description);
    if (code >= 100 && code <= 102) return authenticationFailed(std::move(redacted));
    return apiError(code, std::move(redacted));
}

// Neither network nor httpStatus is retryable, so a server fault has to arrive as serverError to
// be tried again.
bool IndexerError::isRetryable() const noexcept {
    return m_kind == Kind::rateLimited || m_kind == Kind::serverError || m_kind == Kind::timeout;
}

// Written as a list of exemptions: a newly added kind counts against health until it is named
// here.
bool IndexerError::countsAgainstHealth() const noexcept {
    return m_kind != Kind::unsupportedSearch && m_kind != Kind::challengeSolverFailed && m_kind != Kind::cancelled;
}

// Goes back through the constructor so that the user sentence and the technical detail are rebuilt
// from the redacted text. Replacing m_text alone would leave the old wording in both.
IndexerError IndexerError::redacted(const std::vector<std::string>& secrets) const {
    switch (m_kind) {
        case Kind::invalidConfiguration:
        case Kind::authenticationFailed:
        case Kind::network:
        case Kind::malformedResponse:
        case Kind::apiError:
        case Kind::unsupportedSearch:
            return {m_kind, base::SecretRedactor::redact(m_text, secrets), m_code, m_retryAfter};
        // The factories create these kinds with an empty text, so a plain copy has nothing to
        // redact.
        default:
            return *this;
    }
}

}  // namespace pellora::core
