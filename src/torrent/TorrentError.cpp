/*
 * Builds the error that torrent operations throw and maps the C interface's integer results onto
 * it. errorFromReturnCode only returns the error, so a caller with many results can carry on past
 * a failed one; throwIfFailed is the throwing form for single calls.
 */
#include "torrent/TorrentError.hpp"

#include <fmt/format.h>

namespace pellora::torrent {

namespace {

std::string sentenceFor(TorrentError::Code code) {
    switch (code) {
        case TorrentError::Code::libtorrent:
            return "The BitTorrent engine reported a problem.";
        case TorrentError::Code::notFound:
            return "The torrent is no longer in the download session.";
        case TorrentError::Code::noMetadata:
            return "The torrent's details have not arrived yet.";
        case TorrentError::Code::invalidArgument:
            return "The BitTorrent engine refused a request it could not use.";
        case TorrentError::Code::timedOut:
            return "The BitTorrent engine did not answer in time.";
        case TorrentError::Code::sessionClosed:
            return "The download session has been closed.";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "The BitTorrent engine reported a problem.";
}

}  // namespace

// The base is initialised before the members and is given `text` itself, so the later move into
// m_text cannot empty what the base reads.
TorrentError::TorrentError(Code code, std::string text)
    : base::Error(sentenceFor(code), text), m_code(code), m_text(std::move(text)) {}

std::optional<TorrentError> errorFromReturnCode(int code, const std::optional<std::string>& message) {
    switch (code) {
        case 0:
            return std::nullopt;
        case -1:
            return TorrentError(TorrentError::Code::notFound);
        case -2:
            // A message turns -2 into a `libtorrent` error, the code whose text() carries the
            // library's words; without one it stays invalidArgument.
            if (message) return TorrentError::libtorrent(*message);
            return TorrentError(TorrentError::Code::invalidArgument);
        case -3:
            return TorrentError(TorrentError::Code::noMetadata);
        default:
            if (message) return TorrentError::libtorrent(*message);
            return TorrentError::libtorrent(fmt::format("libtorrent error {}", code));
    }
}

void throwIfFailed(int code, const std::optional<std::string>& message) {
    if (auto error = errorFromReturnCode(code, message)) throw *error;
}

}  // namespace pellora::torrent
