#pragma once
// Fetches the torrent file behind an indexer's download link: redirects followed one by one (a
// magnet target ends the chase), http and https only, the size limit enforced while the body
// arrives, the body checked for the start of a bencoded dictionary. Holds no state; any number of
// fetches may run at once. Failures are TorrentSourceError, or the cancellation error.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"

namespace pellora::base {
class HttpClient;
}

namespace pellora::engine::TorrentFileDownload {

// The largest torrent file accepted: 8 MiB.
inline constexpr std::int64_t maxTorrentBytes = 8388608;
// The redirects the application's download operation follows.
inline constexpr int defaultMaxRedirects = 5;
// The status reported when a link redirects more often than allowed.
inline constexpr std::int64_t tooManyRedirectsStatus = 310;

using Bytes = std::vector<std::uint8_t>;
// URL in, validated torrent file out.
using Fetch = std::function<asio::awaitable<Bytes>(base::Url)>;

// Throws TorrentSourceError when the body is too large, empty or does not start with "d".
void validateTorrentBytes(const Bytes& data);

// Requests `url`, following at most `maxRedirects` redirects (none when 0 or negative), and returns
// the validated body.
asio::awaitable<Bytes> fetchTorrentData(base::HttpClient& client, base::Url url, int maxRedirects);

// The operation the play pipeline is given: `fetchTorrentData` with five redirects over `client`.
Fetch downloadTorrentFile(std::shared_ptr<base::HttpClient> client);

}  // namespace pellora::engine::TorrentFileDownload
