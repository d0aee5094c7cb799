#pragma once
// Turns a release into what a stream session adds: its magnet link as given, or the torrent file
// behind its download link (falling back to the magnet link, or the one built from its info hash,
// when the fetch fails), together with the peers its magnet link names in "x.pe". Stateless.

#include <memory>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/Clock.hpp"
#include "core/records/IndexerRelease.hpp"
#include "engine/play/TorrentFileDownload.hpp"
#include "engine/stream/PeerEndpoint.hpp"
#include "engine/stream/TorrentSource.hpp"

namespace pellora::engine {

struct ResolvedSource {
    TorrentSource source;
    std::vector<PeerEndpoint> peers;
};

// The "x.pe" peers of a magnet link in link order; malformed ones are skipped.
std::vector<PeerEndpoint> magnetPeers(std::string_view magnet);

// Fails with AttemptFailure when the release has no usable link, with the fetch's error when there
// is no magnet link to fall back on, or with the cancellation error. The fetch is bounded by
// `linkTimeout` on `clock`.
asio::awaitable<ResolvedSource> resolveSource(core::IndexerRelease release, base::Clock::Duration linkTimeout,
                                              TorrentFileDownload::Fetch fetch, std::shared_ptr<base::Clock> clock);

}  // namespace pellora::engine
