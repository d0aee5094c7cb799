#pragma once
// The one artwork loader: a memory cache of decoded images keyed by address and size bucket, a
// table of loads in flight shared by every caller of the same key, a disk folder of the bytes as
// received (one file per address, named by the SHA-256 of the address), and the network. Images
// are decoded at most at their bucket size, off the main thread. Any thread may call it; awaiting
// callers resume on their own executors. Failures give no image, never an error.
//
// Only http and https are fetched (every redirect hop is checked); a `file:` address is read only
// when the application built it with `localFileUrl`. Every read is capped at 32 MiB (a body, a
// cached file, a local one), a fetch (all its hops) at a total deadline. Artwork is JPEG or PNG:
// only those two are decoded, known by their first bytes whatever the address or the server says,
// and an image whose header declares more than 25 megapixels is refused before any pixel is decoded.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <asio/awaitable.hpp>

namespace pellora::base {
class Clock;
class HttpClient;
}  // namespace pellora::base

namespace pellora::ui {

class ImagePipeline {
public:
    struct Options {
        // Absent: a client of the pipeline's own with 6 connections per host.
        std::shared_ptr<base::HttpClient> http;
        // Absent: "Artwork" in the application's cache folder.
        std::optional<std::filesystem::path> directory;
        std::size_t memoryLimitBytes = std::size_t{96} * 1024 * 1024;
        // The time a fetch may take in all, on `clock` (absent: the steady clock).
        std::chrono::milliseconds fetchDeadline{std::chrono::seconds(30)};
        std::shared_ptr<base::Clock> clock;
    };

    static constexpr std::size_t kMemoryCountLimit = 4000;
    static constexpr std::size_t kMaxBodyBytes = std::size_t{32} * 1024 * 1024;
    // Well above any poster, still or backdrop the catalogue serves (a 4K frame is 8.3 megapixels).
    static constexpr qint64 kMaxDeclaredPixels = 25'000'000;
    static constexpr std::uint64_t kTrimAbove = std::uint64_t{300} * 1024 * 1024;
    static constexpr std::uint64_t kTrimTo = std::uint64_t{225} * 1024 * 1024;

    ImagePipeline();
    explicit ImagePipeline(Options options);
    ~ImagePipeline();
    ImagePipeline(const ImagePipeline&) = delete;
    ImagePipeline& operator=(const ImagePipeline&) = delete;

    // The process-wide pipeline, made on first use.
    static ImagePipeline& shared();

    // 64 times the ceiling of the larger side over 64, at least 64.
    static int bucket(QSizeF pixelSize);
    static QString memoryKey(const QUrl& url, int bucket);
    // The 64 hexadecimal digits naming an address's file on disk.
    static QString fileName(const QUrl& url);
    // A `file:` address for an image the application itself keeps; only such addresses are read.
    static QUrl localFileUrl(const std::filesystem::path& path);
    // Whether the pipeline would load this address at all: http, https, or a `localFileUrl` one.
    static bool accepts(const QUrl& url);

    // Memory only; answers at once (views call it while drawing).
    std::optional<QImage> cachedImage(const QUrl& url, QSizeF pixelSize) const;
    // Memory, then a load in flight, then disk, then the network.
    asio::awaitable<std::optional<QImage>> image(QUrl url, QSizeF pixelSize);

    void purgeMemory();
    void purgeDisk();

    const std::filesystem::path& directory() const;
    // How many network fetches have started (for tests and benchmarks).
    std::size_t fetchCount() const;

    // Decodes at most `bucket` pixels on the longer side; absent when the bytes are no JPEG or PNG
    // or declare more than kMaxDeclaredPixels.
    static std::optional<QImage> decode(const QByteArray& bytes, int bucket);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace pellora::ui
