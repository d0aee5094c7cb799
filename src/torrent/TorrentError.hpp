#pragma once
// How every torrent operation fails. The C interface's return codes map onto it by one rule.

#include <optional>
#include <string>

#include "base/Error.hpp"

namespace pellora::torrent {

class TorrentError : public base::Error {
public:
    enum class Code {
        libtorrent,  // the library or the C interface failed; `text()` says how
        notFound,    // the id names no torrent of the session
        noMetadata,  // the torrent's metadata has not arrived yet
        invalidArgument,
        timedOut,       // a wait of the session ran out
        sessionClosed,  // the session was shut down, or an event stream ended during a wait
    };

    explicit TorrentError(Code code, std::string text = {});
    static TorrentError libtorrent(std::string text) { return TorrentError(Code::libtorrent, std::move(text)); }

    Code code() const noexcept { return m_code; }
    // The library's message of a `libtorrent` failure; empty for the other codes.
    const std::string& text() const noexcept { return m_text; }

    bool operator==(const TorrentError& other) const { return m_code == other.m_code && m_text == other.m_text; }

private:
    Code m_code;
    std::string m_text;
};

// The error for a C return code and the error text that came with it; none for 0.
std::optional<TorrentError> errorFromReturnCode(int code, const std::optional<std::string>& message = std::nullopt);
// Throws the error for a failing return code.
void throwIfFailed(int code, const std::optional<std::string>& message = std::nullopt);

}  // namespace pellora::torrent
