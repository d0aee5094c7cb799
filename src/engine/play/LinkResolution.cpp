/*
 * Tries the links of one release in a fixed order and turns each outcome into a result or into the
 * next step. A magnet link given by the release is used without a network request; otherwise the
 * download link is fetched, and a failed fetch can still end in a magnet link. Magnet results all
 * go through one helper that also reads their peers. A cancellation is never answered with a
 * fallback.
 */
#include "engine/play/LinkResolution.hpp"

#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "base/Url.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Race.hpp"
#include "base/text/Text.hpp"
#include "engine/play/AttemptFailure.hpp"
#include "engine/play/TorrentSourceError.hpp"

namespace pellora::engine {
namespace {

// Ignores case, and accepts a BitTorrent hash parameter anywhere in the text, so a link without
// the magnet scheme can pass too.
bool looksLikeMagnet(std::string_view text) {
    const std::string lower = base::toAsciiLower(text);
    return lower.starts_with("magnet:") || lower.find("xt=urn:btih:") != std::string::npos;
}

// Splits at the last colon, so the inner colons of a bracketed IPv6 host stay with the host;
// "box:6881" gives host "box" and port 6881.
std::optional<PeerEndpoint> peerOf(std::string_view value) {
    const std::size_t colon = value.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view portText = value.substr(colon + 1);
    std::int64_t port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars can stop early or read a minus sign: "6881x" fails the end check and "-1" the
    // range check.
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port <= 0) {
        return std::nullopt;
    }
    std::string_view host = value.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;
    return PeerEndpoint{std::string(host), port};
}

ResolvedSource magnetSource(std::string link) {
    // Must come before the move below, which gives the link away.
    std::vector<PeerEndpoint> peers = magnetPeers(link);
    return {TorrentSource::magnet(std::move(link)), std::move(peers)};
}

}  // namespace

std::vector<PeerEndpoint> magnetPeers(std::string_view magnet) {
    std::vector<PeerEndpoint> peers;
    const std::size_t question = magnet.find('?');
    if (question == std::string_view::npos) return peers;
    std::string_view rest = magnet.substr(question + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        const std::size_t equals = part.find('=');
        if (part.empty() || equals == std::string_view::npos) continue;
        if (base::toAsciiLower(part.substr(0, equals)) != "x.pe") continue;
        const std::string_view raw = part.substr(equals + 1);
        // An escaped colon, as in "box%3A6881", has to be decoded before the split; text that
        // cannot be decoded is tried as it stands.
        const std::optional<std::string> decoded = base::percentDecode(raw);
        if (auto peer = peerOf(decoded ? std::string_view(*decoded) : raw)) peers.push_back(std::move(*peer));
    }
    return peers;
}

asio::awaitable<ResolvedSource> resolveSource(core::IndexerRelease release, base::Clock::Duration linkTimeout,
                                              TorrentFileDownload::Fetch fetch, std::shared_ptr<base::Clock> clock) {
    if (release.magnetURL) {
        std::string link = release.magnetURL->toString();
        if (looksLikeMagnet(link)) co_return magnetSource(std::move(link));
    }
    const std::optional<std::string> fallback = release.effectiveMagnetURI();

    if (!release.downloadURL) {
        if (fallback) co_return magnetSource(*fallback);
        throw AttemptFailure("The release has no download link.");
    }

    std::exception_ptr failure;
    try {
        auto download = fetch(*release.downloadURL);
        TorrentFileDownload::Bytes bytes = co_await base::withTimeout(*clock, linkTimeout, std::move(download),
                                                                      std::make_exception_ptr(TimeoutError()));
        co_return ResolvedSource{TorrentSource::torrentFile(std::move(bytes)),
                                 fallback ? magnetPeers(*fallback) : std::vector<PeerEndpoint>{}};
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to precede the fallbacks, otherwise a cancelled play would get a magnet source and carry
    // on.
    if (base::isCancellation(failure)) std::rethrow_exception(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const TorrentSourceError& error) {
        // A magnet link carried by the fetch error is preferred to the release's own fallback.
        if (auto magnet = error.redirectedMagnet()) co_return magnetSource(std::move(*magnet));
    } catch (...) {
    }
    if (fallback) co_return magnetSource(*fallback);
    // Only a timeout gets a new sentence here; other errors leave unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError&) {
        throw AttemptFailure("The indexer's download link took too long to answer. Try another release.");
    }
}

}  // namespace pellora::engine
