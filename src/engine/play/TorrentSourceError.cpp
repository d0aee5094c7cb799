/*
 * Builds the errors of a failed download link and picks the sentence the user reads for each. The
 * static factories are the way in: each fills the payload its kind uses, leaves the rest at
 * neutral values, and goes through one private constructor that fixes the sentence at creation.
 * Equality and redirectedMagnet then read the payload according to the kind, so a new kind has to
 * be handled in the sentence switch and in the comparison as well.
 */
#include "engine/play/TorrentSourceError.hpp"

#include <utility>

#include <fmt/format.h>

namespace pellora::engine {
namespace {

using Kind = TorrentSourceError::Kind;

// Only httpStatus uses the number; the limit of tooLarge shows up in the technical detail instead.
// Network failures are handed on to linkErrorSentence.
std::string sentence(Kind kind, std::int64_t number, base::HttpErrorCode code) {
    switch (kind) {
        case Kind::httpStatus:
            return fmt::format("The indexer's download link failed (HTTP {}). Try another release.", number);
        case Kind::tooLarge:
            return "The indexer's download was too large to be a torrent file. Try another release.";
        case Kind::redirectToMagnet:
            return "The indexer's download link points at a magnet link. Try another release.";
        case Kind::network:
            return linkErrorSentence(code);
        case Kind::unsupportedScheme:
            return "The release link isn't a supported download link. Try another release.";
        case Kind::notATorrent:
            return "The indexer's download wasn't a torrent file \u2014 it may need login or be blocked. Try another "
                   "release.";
    }
    // Reached only by a value outside the enumerators, since every kind returns above. Leaving out
    // a default lets compilers warn when a new kind is not handled.
    return {};
}

}  // namespace

std::string linkErrorSentence(base::HttpErrorCode code) {
    using base::HttpErrorCode;
    switch (code) {
        case HttpErrorCode::timedOut:
            return "The indexer's download link took too long to answer. Try another release.";
        case HttpErrorCode::cannotFindHost:
        case HttpErrorCode::cannotConnectToHost:
        case HttpErrorCode::networkConnectionLost:
            return "Couldn't connect to the indexer's download link. Check your connection and try another release.";
        case HttpErrorCode::secureConnectionFailed:
        case HttpErrorCode::serverCertificateUntrusted:
            return "The indexer's secure download link had a certificate problem. Try another release.";
        case HttpErrorCode::cancelled:
            return "The download was cancelled.";
        // Codes without a sentence of their own still show their name, so a user's report can tell
        // them apart.
        default:
            return fmt::format("The indexer's download link gave an unexpected answer (error {}). Try another release.",
                               base::toString(code));
    }
}

// The base class is initialised before the members, so the sentence has to be computed from the
// parameters and not from m_kind or m_number.
TorrentSourceError::TorrentSourceError(Kind kind, std::int64_t number, std::string magnet, base::HttpErrorCode code,
                                       std::string detail)
    : Error(sentence(kind, number, code), std::move(detail)),
      m_kind(kind),
      m_number(number),
      m_magnet(std::move(magnet)),
      m_networkCode(code) {}

// The status goes into both texts: 310 after too many redirects reads "HTTP 310" in the sentence
// and "HTTP status 310" in the detail.
TorrentSourceError TorrentSourceError::httpStatus(std::int64_t status) {
    return {Kind::httpStatus, status, {}, base::HttpErrorCode::unknown, fmt::format("HTTP status {}", status)};
}
TorrentSourceError TorrentSourceError::tooLarge(std::int64_t limit) {
    return {Kind::tooLarge, limit, {}, base::HttpErrorCode::unknown, fmt::format("body larger than {} bytes", limit)};
}
// The magnet is kept as payload only; neither the sentence nor the detail repeats it.
TorrentSourceError TorrentSourceError::redirectToMagnet(std::string magnet) {
    return {Kind::redirectToMagnet, 0, std::move(magnet), base::HttpErrorCode::unknown, "redirected to a magnet link"};
}
// The one factory that takes a code from its caller; the others store `unknown`.
TorrentSourceError TorrentSourceError::network(base::HttpErrorCode code, std::string detail) {
    return {Kind::network, 0, {}, code, std::move(detail)};
}
TorrentSourceError TorrentSourceError::unsupportedScheme() {
    return {Kind::unsupportedScheme, 0, {}, base::HttpErrorCode::unknown, "not an http or https address"};
}
TorrentSourceError TorrentSourceError::notATorrent() {
    return {Kind::notATorrent, 0, {}, base::HttpErrorCode::unknown, "the body is not a bencoded dictionary"};
}

std::optional<std::string> TorrentSourceError::redirectedMagnet() const {
    // Goes by the kind and not by whether the string is empty, so an error made with an empty
    // magnet still returns a value.
    if (m_kind != Kind::redirectToMagnet) return std::nullopt;
    return m_magnet;
}

// The kinds are compared first, then just the payload that kind uses. The detail is ignored: two
// timeouts with different details are equal, while httpStatus 404 and 500 are not.
bool operator==(const TorrentSourceError& a, const TorrentSourceError& b) {
    if (a.m_kind != b.m_kind) return false;
    switch (a.m_kind) {
        case Kind::httpStatus:
        case Kind::tooLarge:
            return a.m_number == b.m_number;
        case Kind::redirectToMagnet:
            return a.m_magnet == b.m_magnet;
        case Kind::network:
            return a.m_networkCode == b.m_networkCode;
        case Kind::unsupportedScheme:
        case Kind::notATorrent:
            return true;
    }
    return false;
}

}  // namespace pellora::engine
