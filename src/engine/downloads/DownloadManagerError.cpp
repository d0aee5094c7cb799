/*
 * Builds the download manager's errors and renders them as text. Each factory pairs one kind with
 * its fixed user sentence and the values that kind carries, filling the rest with zeros or an
 * empty hash. The sentence goes to the base error, while the kind and values stay in fields that
 * textualForm reads back later.
 */
#include "engine/downloads/DownloadManagerError.hpp"

#include <fmt/format.h>

namespace pellora::engine {

DownloadManagerError::DownloadManagerError(Kind kind, std::string message, std::int64_t required,
                                           std::int64_t available, base::InfoHash infoHash)
    : base::Error(std::move(message)),
      m_kind(kind),
      m_required(required),
      m_available(available),
      m_infoHash(std::move(infoHash)) {}

// Nothing is added to `required` here, so the caller passes the sum: a size of 8 with a reserve of
// 2 arrives as 10.
DownloadManagerError DownloadManagerError::insufficientSpace(std::int64_t required, std::int64_t available) {
    return {Kind::insufficientSpace,
            fmt::format("There isn't enough free space for this download: it needs {} bytes and {} are free.", required,
                        available),
            required,
            available,
            {}};
}

DownloadManagerError DownloadManagerError::alreadyManaged(base::InfoHash infoHash) {
    // The sentence leaves out the hash, which callers get from infoHash() or textualForm().
    return {Kind::alreadyManaged, "This torrent is already among your downloads.", 0, 0, std::move(infoHash)};
}

DownloadManagerError DownloadManagerError::torrentStillInError(base::InfoHash infoHash) {
    return {Kind::torrentStillInError, "This torrent failed before and has not been retried yet.", 0, 0,
            std::move(infoHash)};
}

DownloadManagerError DownloadManagerError::noDownloadLink() {
    return {
        Kind::noDownloadLink, "This release has no magnet link or torrent file that could be downloaded.", 0, 0, {}};
}

DownloadManagerError DownloadManagerError::unsupportedPayload() {
    return {Kind::unsupportedPayload,
            "The stored torrent of this download can't be read, so it can't be started.",
            0,
            0,
            {}};
}

std::string DownloadManagerError::textualForm() const {
    // Without a default label, compilers that check enum switches can warn when a new kind has no
    // case.
    switch (m_kind) {
        case Kind::insufficientSpace:
            return fmt::format("insufficientSpace(required: {}, available: {})", m_required, m_available);
        case Kind::alreadyManaged:
            return fmt::format("alreadyManaged({})", m_infoHash.hex());
        case Kind::torrentStillInError:
            return fmt::format("torrentStillInError({})", m_infoHash.hex());
        case Kind::noDownloadLink:
            return "noDownloadLink";
        case Kind::unsupportedPayload:
            return "unsupportedPayload";
    }
    // Reached only by a kind without a case above.
    return "unknown";
}

}  // namespace pellora::engine
