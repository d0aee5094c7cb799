#pragma once
// Why a release's download link gave no torrent, each case with the sentence the user reads. A plain
// value; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "base/Error.hpp"
#include "base/http/HttpError.hpp"

namespace pellora::engine {

class TorrentSourceError : public base::Error {
public:
    enum class Kind {
        httpStatus,         // neither 2xx nor a usable 3xx; 310 after too many redirects
        tooLarge,           // the body outgrew the torrent-file limit
        redirectToMagnet,   // the link redirected to a magnet link
        network,            // the request failed below HTTP
        unsupportedScheme,  // the link or a redirect target is not a valid http or https address
        notATorrent,        // an empty body, one that is no bencoded dictionary, or no HTTP answer
    };

    static TorrentSourceError httpStatus(std::int64_t status);
    static TorrentSourceError tooLarge(std::int64_t limit);
    static TorrentSourceError redirectToMagnet(std::string magnet);
    // Keeps the client's (already redacted) technical detail.
    static TorrentSourceError network(base::HttpErrorCode code, std::string detail = {});
    static TorrentSourceError unsupportedScheme();
    static TorrentSourceError notATorrent();

    Kind kind() const noexcept { return m_kind; }
    // The status of httpStatus, the limit of tooLarge; 0 otherwise.
    std::int64_t number() const noexcept { return m_number; }
    // The code of network; `unknown` otherwise.
    base::HttpErrorCode networkCode() const noexcept { return m_networkCode; }
    // The magnet link of redirectToMagnet.
    std::optional<std::string> redirectedMagnet() const;
    // The sentence the user reads (also the error's userMessage()).
    const std::string& plainLanguage() const noexcept { return userMessage(); }

    // Same case and payload; two network errors are equal when their codes are.
    friend bool operator==(const TorrentSourceError& a, const TorrentSourceError& b);

private:
    TorrentSourceError(Kind kind, std::int64_t number, std::string magnet, base::HttpErrorCode code,
                       std::string detail);

    Kind m_kind;
    std::int64_t m_number = 0;
    std::string m_magnet;
    base::HttpErrorCode m_networkCode = base::HttpErrorCode::unknown;
};

// The sentence for an HTTP client failure of a download-link request.
std::string linkErrorSentence(base::HttpErrorCode code);

}  // namespace pellora::engine
