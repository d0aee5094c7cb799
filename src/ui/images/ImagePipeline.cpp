/*
 * Turns an artwork address and a wanted size into a decoded image, trying the cheapest source
 * first. image looks in the MemoryCache, then joins or starts a task in State::inflight; that task
 * runs State::load on the pool, which reads the disk copy or fetches the bytes, stores them and
 * decodes them. The task then puts the image in memory and takes itself out of the table. One
 * mutex guards the cache, another the table and the trim flag, a third the process-wide set of
 * local addresses, and none is held across a co_await.
 */
#include "ui/images/ImagePipeline.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include "base/Files.hpp"
#include "base/Url.hpp"
#include "base/XdgFolders.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Clock.hpp"
#include "base/async/Race.hpp"
#include "base/async/Task.hpp"
#include "base/async/WorkerPool.hpp"
#include "base/http/HttpClient.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::ui {

namespace {

// The loop in fetch runs for hops 0 to 5, so at most six requests are sent and a sixth redirect
// gives no image.
constexpr int kMaxRedirects = 5;

// Handed to withTimeout as the error for a late fetch. It does not reach the views: it is caught
// inside the pipeline and becomes an absent image.
std::exception_ptr deadlinePassed() {
    return std::make_exception_ptr(std::runtime_error("The image took too long to arrive."));
}
// QImageReader refuses images whose decoded size would pass this many megabytes.
constexpr int kAllocationLimitMiB = 256;

// Guards localAddresses(); both the lookup and the insertion take it.
std::mutex g_localLock;
std::unordered_set<QString>& localAddresses() {
    static std::unordered_set<QString> addresses;
    return addresses;
}

// Compares the full encoded text, so another spelling of the same path does not match the address
// that localFileUrl returned.
bool isAppBuiltLocal(const QUrl& url) {
    std::lock_guard lock(g_localLock);
    return localAddresses().count(url.toString(QUrl::FullyEncoded)) > 0;
}

// Compares exactly, so callers pass the scheme already in lower case.
bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// A file's bytes, up to the body cap; absent when it is missing, larger or unreadable.
std::optional<std::string> readBounded(const std::filesystem::path& file) {
    try {
        return base::readFileIfExists(file, ImagePipeline::kMaxBodyBytes);
    } catch (const base::FileError&) {
        return std::nullopt;
    }
}

// The decoder for what the bytes begin with; none for anything but JPEG and PNG. Other formats
// have no place in artwork and some cost far more to decode than their header says (an SVG of a
// few megabytes can take seconds and half a gigabyte while declaring a poster's size).
const char* artworkFormat(const QByteArray& bytes) {
    // The lengths 3 and 8 are passed below because the arrays also hold a terminating zero that is
    // no part of the signature.
    static constexpr char kJpeg[] = "\xFF\xD8\xFF";
    static constexpr char kPng[] = "\x89PNG\r\n\x1A\n";
    if (bytes.startsWith(QByteArrayView(kJpeg, 3))) return "jpeg";
    if (bytes.startsWith(QByteArrayView(kPng, 8))) return "png";
    return nullptr;
}

// A small least-recently-used cache with cost and count limits; callers hold the lock.
class MemoryCache {
public:
    MemoryCache(std::size_t costLimit, std::size_t countLimit) : m_costLimit(costLimit), m_countLimit(countLimit) {}

    // A hit moves the node to the front, so even a lookup changes the cache and needs the lock.
    // splice keeps list iterators valid, so the index needs no update. The QImage returned shares
    // its pixels and outlives an eviction.
    std::optional<QImage> find(const QString& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->image;
    }
    void insert(const QString& key, QImage image) {
        // Cost is the size of the pixels in memory: 600 by 900 at four bytes a pixel is 2,160,000
        // bytes, so the default 96 MiB holds 46 of them.
        const auto cost = static_cast<std::size_t>(image.bytesPerLine()) * static_cast<std::size_t>(image.height());
        // The old node goes first, so a key has one node and its cost is not counted twice.
        if (const auto it = m_index.find(key); it != m_index.end()) remove(it);
        // Without this check, an image over the limit would push out every other entry and then
        // itself.
        if (cost > m_costLimit) return;
        m_order.push_front({key, std::move(image), cost});
        m_index.emplace(key, m_order.begin());
        m_cost += cost;
        while (m_cost > m_costLimit || m_order.size() > m_countLimit) remove(m_index.find(m_order.back().key));
    }
    void clear() {
        m_index.clear();
        m_order.clear();
        m_cost = 0;
    }

private:
    // The node repeats its key so that eviction, which starts from the end of the list, can find
    // the index entry. The stored cost lets remove subtract exactly what insert added.
    struct Node {
        QString key;
        QImage image;
        std::size_t cost;
    };
    using Index = std::unordered_map<QString, std::list<Node>::iterator>;
    // The index entry goes last, because the two lines before it still read the node through it.
    void remove(Index::iterator it) {
        m_cost -= it->second->cost;
        m_order.erase(it->second);
        m_index.erase(it);
    }

    std::size_t m_costLimit;
    std::size_t m_countLimit;
    std::size_t m_cost = 0;
    // Most recently used first. The index keeps iterators into this list, which stay valid while
    // other nodes are moved or erased.
    std::list<Node> m_order;
    Index m_index;
};

std::filesystem::path defaultDirectory() { return base::currentXdgFolders().pelloraCache() / "Artwork"; }

// Deletes the files written longest ago once the folder passes kTrimAbove, down to kTrimTo. With
// 310 files of 1 MiB, 85 go and 225 stay. The order follows the write time, which reading a cached
// file here does not renew.
void trimFolder(const std::filesystem::path& folder) {
    struct Item {
        std::filesystem::path path;
        std::uint64_t size;
        std::filesystem::file_time_type modified;
    };
    std::vector<Item> items;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // The folder does not exist until something has been stored, so there is nothing to trim.
    if (error) return;
    std::uint64_t total = 0;
    for (const auto& entry : it) {
        std::error_code e1, e2;
        const auto size = entry.file_size(e1);
        const auto modified = entry.last_write_time(e2);
        // An entry whose size cannot be read counts as 0, and one whose time cannot be read sorts
        // as the oldest.
        items.push_back({entry.path(), e1 ? 0 : size, e2 ? std::filesystem::file_time_type::min() : modified});
        total += items.back().size;
    }
    if (total <= ImagePipeline::kTrimAbove) return;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.modified < b.modified; });
    for (const Item& item : items) {
        if (total <= ImagePipeline::kTrimTo) break;
        std::error_code ignored;
        std::filesystem::remove_all(item.path, ignored);
        total -= item.size;
    }
}

}  // namespace

// Holds what a running load uses. It is separate from ImagePipeline so that each load's coroutine
// can keep it alive through its own shared_ptr.
struct ImagePipeline::State : std::enable_shared_from_this<State> {
    std::shared_ptr<base::HttpClient> http;
    std::shared_ptr<base::Clock> clock;
    std::chrono::milliseconds fetchDeadline;
    std::filesystem::path directory;
    // Stopped with the program's other pools at quit, so no decode outlives Qt's image plugins.
    base::WorkerPool pool{"pellora.image", 2};

    mutable std::mutex memoryLock;
    MemoryCache memory;

    std::mutex lock;  // inflight and didTrimDisk
    // Keyed by memoryKey, so one address wanted in two buckets is two loads. image adds an entry
    // and the load's own task removes it.
    std::unordered_map<QString, base::Task<std::optional<QImage>>> inflight;
    bool didTrimDisk = false;
    std::atomic<std::size_t> fetches{0};

    State(std::shared_ptr<base::HttpClient> client, std::shared_ptr<base::Clock> timeSource,
          std::chrono::milliseconds deadline, std::filesystem::path folder, std::size_t limit)
        : http(std::move(client)),
          clock(std::move(timeSource)),
          fetchDeadline(deadline),
          directory(std::move(folder)),
          memory(limit, kMemoryCountLimit) {}

    // The flag is set under the lock but the folder is walked outside it, so a slow disk does not
    // hold up callers of image. Other loads go on without waiting for the trim.
    void trimOnce() {
        {
            std::lock_guard guard(lock);
            if (didTrimDisk) return;
            didTrimDisk = true;
        }
        trimFolder(directory);
    }

    void store(const std::filesystem::path& file, const QByteArray& bytes) {
        std::error_code ignored;
        // Done for each store, since purgeDisk may have removed the folder in the meantime.
        std::filesystem::create_directories(directory, ignored);
        try {
            base::writeFileAtomically(file,
                                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const std::exception&) {
            // Only the disk copy is lost.
        }
    }

    // The body of a successful answer, following http(s) redirects; absent on any failure.
    asio::awaitable<std::optional<QByteArray>> fetch(const QUrl& address) {
        auto url = base::Url::parse(ui::utf8(address.toString(QUrl::FullyEncoded)));
        if (!url) co_return std::nullopt;
        // Counts the fetch once, however many redirects follow.
        fetches.fetch_add(1);
        for (int hop = 0; hop <= kMaxRedirects; ++hop) {
            // Checked again on each hop, because a redirect may point at another scheme.
            if (!url->isAbsolute() || !isWebScheme(url->lowercaseScheme())) co_return std::nullopt;
            base::HttpRequest request;
            request.url = *url;
            request.maxBodySize = kMaxBodyBytes;
            base::HttpResponse response;
            try {
                response = co_await http->send(std::move(request));
            } catch (const std::exception&) {
                co_return std::nullopt;
            }
            if (response.status >= 300 && response.status < 400) {
                const std::string* location = response.header("location");
                if (!location) co_return std::nullopt;
                const auto reference = base::Url::parse(*location);
                if (!reference) co_return std::nullopt;
                // A location may be relative, such as "/b.jpg", and is resolved against the
                // current hop, not the first address.
                url = url->resolve(*reference);
                continue;
            }
            if (response.status < 200 || response.status > 299) co_return std::nullopt;
            co_return QByteArray(response.body.data(), static_cast<qsizetype>(response.body.size()));
        }
        co_return std::nullopt;
    }

    asio::awaitable<std::optional<QImage>> load(QUrl url, int bucket) {
        // The same rule as accepts, so change both together. It comes before the disk lookup, so a
        // refused address is not served from an earlier copy either.
        if (url.isLocalFile() ? !isAppBuiltLocal(url) : !isWebScheme(ui::utf8(url.scheme().toLower()))) {
            co_return std::nullopt;
        }
        trimOnce();
        const std::filesystem::path file = directory / ui::utf8(fileName(url));
        // The file holds the original bytes, so one copy serves every bucket. If it does not
        // decode, the load goes on to the source and store replaces it.
        if (auto bytes = readBounded(file)) {
            if (auto image = decode(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())), bucket)) {
                co_return image;
            }
        }
        QByteArray body;
        if (url.isLocalFile()) {
            auto bytes = readBounded(ui::utf8(url.toLocalFile()));
            if (!bytes) co_return std::nullopt;
            body = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
        } else {
            // A server that trickles its body would otherwise hold a connection for as long as it likes.
            std::optional<QByteArray> fetched;
            try {
                auto attempt = fetch(url);
                fetched = co_await base::withTimeout(*clock, fetchDeadline, std::move(attempt), deadlinePassed());
            } catch (const std::exception&) {
                // Cancellation goes on up and ends the load here; the deadline and other errors
                // leave fetched empty.
                if (base::isCancellation(std::current_exception())) throw;
            }
            if (!fetched) co_return std::nullopt;
            body = std::move(*fetched);
        }
        store(file, body);
        co_return decode(body, bucket);
    }
};

ImagePipeline::ImagePipeline() : ImagePipeline(Options{}) {}

ImagePipeline::ImagePipeline(Options options) {
    auto http = options.http ? options.http
                             : std::make_shared<base::HttpClient>(base::HttpClientOptions{.maxConnectionsPerHost = 6});
    auto clock = options.clock ? options.clock : std::make_shared<base::SteadyClock>();
    m_state = std::make_shared<State>(std::move(http), std::move(clock), options.fetchDeadline,
                                      options.directory.value_or(defaultDirectory()), options.memoryLimitBytes);
    // This limit is static in Qt, so it applies to each QImageReader in the process, not only to
    // those made here.
    QImageReader::setAllocationLimit(kAllocationLimitMiB);
}

// Cancels the running loads and waits for the pool's threads. The tasks are copied out first
// because a finishing load takes the same lock to erase its entry, so joining while holding it
// could deadlock.
ImagePipeline::~ImagePipeline() {
    std::vector<base::Task<std::optional<QImage>>> running;
    {
        std::lock_guard guard(m_state->lock);
        for (auto& [key, task] : m_state->inflight) running.push_back(task);
    }
    for (auto& task : running) task.cancel();
    m_state->pool.pool().join();
}

ImagePipeline& ImagePipeline::shared() {
    // Allocated and not deleted, so its destructor does not run during static destruction at exit.
    static ImagePipeline* pipeline = new ImagePipeline();
    return *pipeline;
}

// 342 by 513 gives 513 / 64 = 8.02, rounded up to 9, so 576. Zero, negative and infinite sides
// give 64. The cap is applied before the cast, because converting a double too large for int is
// undefined; the largest bucket is 65536.
int ImagePipeline::bucket(QSizeF pixelSize) {
    const double side = std::max(pixelSize.width(), pixelSize.height());
    if (!std::isfinite(side) || side <= 64) return 64;
    const double steps = std::ceil(side / 64.0);
    // Sizes beyond any screen are held at a bound that fits the arithmetic.
    return static_cast<int>(std::min(steps, 1024.0)) * 64;
}

QString ImagePipeline::memoryKey(const QUrl& url, int bucket) {
    return url.toString(QUrl::FullyEncoded) + u'#' + QString::number(bucket);
}

// The hash has a fixed length and no separators, so no address can shape the path. The bucket is
// left out, as the stored bytes do not depend on it.
QString ImagePipeline::fileName(const QUrl& url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The registration lasts only for this process, so an address kept from an earlier run is refused
// until this is called again for its path.
QUrl ImagePipeline::localFileUrl(const std::filesystem::path& path) {
    QUrl url = QUrl::fromLocalFile(ui::qtext(std::filesystem::absolute(path).string()));
    std::lock_guard lock(g_localLock);
    localAddresses().insert(url.toString(QUrl::FullyEncoded));
    return url;
}

bool ImagePipeline::accepts(const QUrl& url) {
    return url.isLocalFile() ? isAppBuiltLocal(url) : isWebScheme(ui::utf8(url.scheme().toLower()));
}

// Nearby sizes share an entry: 100 by 150 and 120 by 180 both fall in bucket 192. A miss starts no
// load.
std::optional<QImage> ImagePipeline::cachedImage(const QUrl& url, QSizeF pixelSize) const {
    const QString key = memoryKey(url, bucket(pixelSize));
    std::lock_guard guard(m_state->memoryLock);
    return m_state->memory.find(key);
}

asio::awaitable<std::optional<QImage>> ImagePipeline::image(QUrl url, QSizeF pixelSize) {
    const int size = bucket(pixelSize);
    const QString key = memoryKey(url, size);
    {
        std::lock_guard guard(m_state->memoryLock);
        if (auto hit = m_state->memory.find(key)) co_return hit;
    }
    base::Task<std::optional<QImage>> task;
    {
        std::lock_guard guard(m_state->lock);
        if (const auto it = m_state->inflight.find(key); it != m_state->inflight.end()) {
            task = it->second;
        } else {
            // The lambda captures nothing and takes its values as parameters, which the coroutine
            // frame keeps. Captures would live in the lambda object, which is gone before the load
            // ends.
            auto body = [](std::shared_ptr<State> state, QUrl address, int bucketSize,
                           QString entry) -> asio::awaitable<std::optional<QImage>> {
                std::optional<QImage> result;
                // An exception must not skip the erase below, or the key would stay in the table
                // and later callers would join a finished, failed task.
                try {
                    result = co_await state->load(std::move(address), bucketSize);
                } catch (const std::exception&) {
                }
                // Memory is filled before the entry is erased, so a caller arriving after the
                // erase can find the image there and need not load again.
                if (result) {
                    std::lock_guard memory(state->memoryLock);
                    state->memory.insert(entry, *result);
                }
                std::lock_guard guard(state->lock);
                state->inflight.erase(entry);
                co_return result;
            };
            task = base::spawnTask(m_state->pool.executor(), body(m_state, url, size, key));
            // Added under the lock that the task's erase also takes, so even a load that ends at
            // once cannot erase its entry before it is here.
            m_state->inflight.emplace(key, task);
        }
    }
    // Awaited with no lock held, since a mutex must be unlocked by the thread that locked it and a
    // coroutine may resume on another.
    co_return co_await task.join();
}

// Loads in flight are not stopped and still insert their images afterwards.
void ImagePipeline::purgeMemory() {
    std::lock_guard guard(m_state->memoryLock);
    m_state->memory.clear();
}

void ImagePipeline::purgeDisk() {
    std::error_code ignored;
    std::filesystem::remove_all(m_state->directory, ignored);
}

const std::filesystem::path& ImagePipeline::directory() const { return m_state->directory; }

std::size_t ImagePipeline::fetchCount() const { return m_state->fetches.load(); }

// Uses no shared state, so pool threads may run it side by side. A 2000 by 3000 poster in bucket
// 576 comes out at 384 by 576; a smaller image is not enlarged.
std::optional<QImage> ImagePipeline::decode(const QByteArray& bytes, int bucket) {
    const char* format = artworkFormat(bytes);
    if (format == nullptr) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    // That format's decoder alone: the reader would otherwise look at the content for another.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    // Only the header has been read: a few kilobytes may claim a size that takes seconds and
    // hundreds of megabytes to decode, even scaled down.
    if (qint64{size.width()} * size.height() > kMaxDeclaredPixels) return std::nullopt;
    // The orientation swaps the sides when it turns the image a quarter.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    const int longer = std::max(size.width(), size.height());
    if (longer > bucket) {
        // The reader scales before it turns, so the size goes back to the stored orientation. A
        // 4000 by 3000 photo with a quarter turn counts as 3000 by 4000, scales to 432 by 576 and
        // is requested as 576 by 432.
        QSize scaled = size.scaled(bucket, bucket, Qt::KeepAspectRatio);
        // A very thin image would lose a side: 5000 by 2 in bucket 64 scales to a height of 0,
        // raised here to 1.
        scaled = scaled.expandedTo(QSize(1, 1));
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace pellora::ui
