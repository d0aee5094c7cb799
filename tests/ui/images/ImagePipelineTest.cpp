/*
 * Drives the image pipeline from address to decoded picture against a small local HTTP server and
 * a temporary cache folder. A request is looked up in memory, then on disk, then fetched; the
 * server's hit counter and the pipeline's fetch count show which of these answered. Most tests go
 * through the fixture's `load`, which runs one request to its end, so requests made that way never
 * overlap. Bucketing and decoding are also tested directly, without a server. Files and headers
 * are often forged so that exactly one rule can be the reason for a refusal.
 */
#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <QBuffer>
#include <QImage>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <gtest/gtest.h>

#include "base/async/ManualClock.hpp"
#include "support/ScriptedHttpServer.hpp"
#include "support/TempDir.hpp"
#include "ui/images/ImagePipeline.hpp"

using namespace pellora;
using ui::ImagePipeline;

namespace {

// Makes a picture of one flat colour in the named format. The result is binary and may hold zero
// bytes, so it must be handled by its length. If Qt has no writer for the format, it comes back
// empty.
std::string encoded(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Answers by path: an image, a redirect, a 404 or a body that is no image.
struct ArtServer {
    // Served as it stands when a request comes in, so a test can swap in other bytes under the
    // same address. The handler reads this and `fileTarget` through `this`, so both are declared
    // before the server: they exist before it starts and outlive it.
    std::string jpeg = encoded(800, 1200, "JPEG");
    std::atomic<int> posterHits{0};
    std::string fileTarget;
    pellora::test::ScriptedHttpServer server{
        [this](asio::ip::tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
            // Cuts the path out between the first two spaces. In "GET /poster.jpg HTTP/1.1" it
            // starts at 4 and the next space is at 15, giving 11 characters.
            const auto pathStart = head.find(' ') + 1;
            const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
            std::string answer;
            if (path == "/poster.jpg") {
                ++posterHits;
                answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg;
            } else if (path == "/hop") {
                answer = "HTTP/1.1 302 Found\r\nLocation: /poster.jpg\r\nContent-Length: 0\r\n\r\n";
            } else if (path == "/to-file") {
                answer = "HTTP/1.1 302 Found\r\nLocation: file://" + fileTarget + "\r\nContent-Length: 0\r\n\r\n";
            } else if (path == "/text") {
                answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
            } else {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            // asio::buffer only points at `answer`, which stays alive in the coroutine's frame
            // until the write has finished.
            co_await asio::async_write(socket, asio::buffer(answer), asio::use_awaitable);
        }};

    QUrl url(const std::string& path) const { return QUrl(QString::fromStdString(server.url(path).toString())); }
};

// The order of the members matters: the pipeline is built from the folder, and on the way out it
// goes first, then the server, then the folder.
struct PipelineFixture : ::testing::Test {
    test::TempDir temp;
    ArtServer art;
    std::unique_ptr<ImagePipeline> pipeline = makePipeline();

    // Each call gives a pipeline with an empty memory cache over the same folder, as after a
    // restart of the app.
    std::unique_ptr<ImagePipeline> makePipeline() {
        return std::make_unique<ImagePipeline>(ImagePipeline::Options{.directory = temp / "Artwork"});
    }

    // Runs one request in a context of its own and returns once it is done. The exception is
    // dropped, so a request that throws and one that finds no image both give nothing.
    std::optional<QImage> load(const QUrl& url, QSizeF size) {
        asio::io_context context;
        std::optional<QImage> result;
        asio::co_spawn(context, pipeline->image(url, size),
                       [&](std::exception_ptr, std::optional<QImage> image) { result = std::move(image); });
        context.run();
        return result;
    }
    // With the error code a missing folder counts as zero files instead of throwing, which matters
    // before anything has been stored.
    std::size_t filesOnDisk() const {
        std::error_code error;
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(temp / "Artwork", error);
             !error && it != std::filesystem::directory_iterator(); ++it) {
            ++n;
        }
        return n;
    }
};

}  // namespace

TEST(ImagePipelineBuckets, SizesShareBucketsOfSixtyFour) {
    // The longer side is rounded up to a multiple of 64, with 64 as the least: 300 becomes 5 × 64
    // = 320, and 64.5 already needs 128. An infinite side falls back to 64.
    EXPECT_EQ(ImagePipeline::bucket({0, 0}), 64);
    EXPECT_EQ(ImagePipeline::bucket({10, 64}), 64);
    EXPECT_EQ(ImagePipeline::bucket({64, 64}), 64);
    EXPECT_EQ(ImagePipeline::bucket({64.5, 1}), 128);
    EXPECT_EQ(ImagePipeline::bucket({300, 200}), 320);
    EXPECT_EQ(ImagePipeline::bucket({320, 100}), 320);
    EXPECT_EQ(ImagePipeline::bucket({600, 600}), 640);
    EXPECT_EQ(ImagePipeline::bucket({std::numeric_limits<double>::infinity(), 1}), 64);
    const QUrl url(QStringLiteral("https://img.example/a.jpg"));
    // The memory key carries the bucket, while the file name depends on the address alone. One
    // stored file therefore serves all sizes.
    EXPECT_EQ(ImagePipeline::memoryKey(url, 320), QStringLiteral("https://img.example/a.jpg#320"));
    EXPECT_EQ(ImagePipeline::fileName(url).size(), 64);
}

TEST_F(PipelineFixture, DecodesAtTheBucketCachesInMemoryAndOnDisk) {
    const QUrl url = art.url("/poster.jpg");
    EXPECT_FALSE(pipeline->cachedImage(url, {300, 450}));
    const auto image = load(url, {300, 450});
    ASSERT_TRUE(image);
    // The longer side asked for is 450, above 7 × 64 = 448, so the bucket is 512.
    EXPECT_EQ(std::max(image->width(), image->height()), 512);
    EXPECT_TRUE(pipeline->cachedImage(url, {300, 450}));
    EXPECT_TRUE(std::filesystem::exists(temp / "Artwork" / ImagePipeline::fileName(url).toStdString()));

    // Another bucket decodes the stored file without a fetch; so does a refill after a purge.
    const auto small = load(url, {100, 150});
    ASSERT_TRUE(small);
    // 150 goes up to 3 × 64 = 192, and the poster is taller than wide, so its height gets that
    // size.
    EXPECT_EQ(small->height(), 192);
    pipeline->purgeMemory();
    EXPECT_FALSE(pipeline->cachedImage(url, {300, 450}));
    EXPECT_TRUE(load(url, {300, 450}));
    EXPECT_EQ(art.posterHits.load(), 1);

    // Both caches have to go: either one alone would still answer without the server.
    pipeline->purgeDisk();
    pipeline->purgeMemory();
    EXPECT_TRUE(load(url, {300, 450}));
    EXPECT_EQ(art.posterHits.load(), 2);
}

TEST_F(PipelineFixture, SimultaneousRequestsShareOneLoad) {
    const QUrl url = art.url("/poster.jpg");
    asio::io_context context;
    int received = 0;
    // All four are spawned before the context runs, so they are under way together. `load` could
    // not show this, as it finishes one request before the next starts.
    for (int i = 0; i < 4; ++i) {
        asio::co_spawn(context, pipeline->image(url, {300, 450}), [&](std::exception_ptr, std::optional<QImage> image) {
            if (image) ++received;
        });
    }
    context.run();
    EXPECT_EQ(received, 4);
    EXPECT_EQ(art.posterHits.load(), 1);
    EXPECT_EQ(pipeline->fetchCount(), 1u);
}

TEST_F(PipelineFixture, FailuresGiveNoImageAndAreNotRemembered) {
    // A failed fetch leaves no file behind, and the second request goes to the server again
    // instead of repeating a remembered failure.
    EXPECT_FALSE(load(art.url("/missing"), {100, 100}));
    EXPECT_EQ(filesOnDisk(), 0u);
    EXPECT_FALSE(load(art.url("/missing"), {100, 100}));
    EXPECT_EQ(pipeline->fetchCount(), 2u);

    // A body that is no image is kept on disk, then fetched again and overwritten.
    EXPECT_FALSE(load(art.url("/text"), {100, 100}));
    EXPECT_EQ(filesOnDisk(), 1u);
    EXPECT_FALSE(load(art.url("/text"), {100, 100}));
    // Two fetches for the missing path and two for the text. The stored text did not spare the
    // second one.
    EXPECT_EQ(pipeline->fetchCount(), 4u);
}

TEST_F(PipelineFixture, OnlyWebAddressesAndAppBuiltFilesAreRead) {
    // Redirects are followed over http, never into a file.
    EXPECT_TRUE(load(art.url("/hop"), {100, 100}));
    // A real picture that would decode, so the refusals below come from how it is addressed and
    // not from its content.
    const auto local = temp / "local.png";
    {
        std::ofstream out(local, std::ios::binary);
        out << encoded(40, 60, "PNG");
    }
    art.fileTarget = local.string();
    EXPECT_FALSE(load(art.url("/to-file"), {100, 100}));
    // The path alone is not enough: an ordinary file address is refused, while the one built by
    // `localFileUrl` for the same file is accepted below.
    EXPECT_FALSE(load(QUrl::fromLocalFile(QString::fromStdString(local.string())), {100, 100}));
    EXPECT_FALSE(load(QUrl(QStringLiteral("ftp://127.0.0.1/a.jpg")), {100, 100}));

    const QUrl own = ImagePipeline::localFileUrl(local);
    const auto image = load(own, {100, 100});
    ASSERT_TRUE(image);
    // The bucket would be 128, but a smaller picture keeps its own size and is not enlarged.
    EXPECT_EQ(image->size(), QSize(40, 60));
    EXPECT_TRUE(std::filesystem::exists(temp / "Artwork" / ImagePipeline::fileName(own).toStdString()));
}

TEST_F(PipelineFixture, TheFirstLoadTrimsTheFolderOnce) {
    const auto folder = temp / "Artwork";
    // The folder is filled before the first load, because that load is what triggers the trimming.
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    // Eight files of 50 MiB (sparse), oldest first: 400 MiB, trimmed to 200 MiB.
    for (int i = 0; i < 8; ++i) {
        const auto file = folder / ("f" + std::to_string(i));
        std::ofstream(file).close();
        std::filesystem::resize_file(file, std::uint64_t{50} * 1024 * 1024);
        // f0 is made 100 hours old and f7 93 hours, so the age follows the number and it is known
        // which files go first.
        std::filesystem::last_write_time(file, now - std::chrono::hours(100 - i));
    }
    // The missing path starts the trimming but stores nothing itself, so the file counts below
    // stay exact.
    EXPECT_FALSE(load(art.url("/missing"), {64, 64}));
    // Removing the four oldest takes 400 MiB down to 200 MiB, which leaves f4 to f7.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(std::filesystem::exists(folder / ("f" + std::to_string(i)))) << i;
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(std::filesystem::exists(folder / ("f" + std::to_string(i)))) << i;

    // Never again in this pipeline.
    for (int i = 0; i < 4; ++i) {
        const auto file = folder / ("g" + std::to_string(i));
        std::ofstream(file).close();
        std::filesystem::resize_file(file, std::uint64_t{50} * 1024 * 1024);
    }
    EXPECT_FALSE(load(art.url("/missing"), {64, 64}));
    // f4 to f7 and g0 to g3 make 400 MiB again, and all eight stay.
    EXPECT_EQ(filesOnDisk(), 8u);

    // Exactly 300 MiB is left alone by a new pipeline.
    std::filesystem::remove(folder / "g0");
    std::filesystem::remove(folder / "g1");
    // Six files of 50 MiB are left. A new pipeline has not trimmed yet, so its first load does
    // look at the folder, and 300 MiB does not exceed the limit.
    pipeline = makePipeline();
    EXPECT_FALSE(load(art.url("/missing"), {64, 64}));
    EXPECT_EQ(filesOnDisk(), 6u);
}

namespace {

// A JPEG of a few hundred bytes whose frame header claims `width` by `height` pixels.
QByteArray claimingJpeg(int width, int height) {
    // Starts from a real 16 by 16 JPEG and changes only the size in its header, so reading the
    // header works and the claim is the one thing wrong.
    QByteArray bytes = QByteArray::fromStdString(encoded(16, 16, "JPEG"));
    // Finds the frame header by its marker, FF C0 or FF C2. After the marker come two bytes of
    // length and one of precision, then height and width, high byte first, at offsets 5 to 8. A
    // height of 30000 is 0x7530, stored as 75 30. The loop bound keeps offset 8 inside the data.
    for (qsizetype i = 0; i + 8 < bytes.size(); ++i) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return bytes;
}

}  // namespace

TEST(ImagePipelineDecode, ImagesDeclaringMoreThanTheBoundAreRefusedUnread) {
    // 40000 by 1001 is 40,040,000 pixels, far fewer than the first size. It is tried both ways
    // round, so the bound cannot depend on which side is the long one.
    for (const QSize claimed : {QSize(30000, 30000), QSize(40000, 1001), QSize(1001, 40000)}) {
        SCOPED_TRACE(std::to_string(claimed.width()) + "x" + std::to_string(claimed.height()));
        EXPECT_FALSE(ImagePipeline::decode(claimingJpeg(claimed.width(), claimed.height()), 320));
    }
    // An honest picture through the same call shows that the refusals above come from the claimed
    // size. 600 × 320 / 900 is 213.3, hence a width of 213.
    const auto real = ImagePipeline::decode(QByteArray::fromStdString(encoded(600, 900, "JPEG")), 320);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->size(), QSize(213, 320));
}

// A small SVG that declares a poster's size: cheap here, but a few megabytes of its kind take seconds
// and hundreds of megabytes to draw.
QByteArray posterSizedSvg() {
    return QByteArrayLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1500\">"
        "<rect width=\"1000\" height=\"1500\" fill=\"teal\"/></svg>");
}

TEST(ImagePipelineDecode, OnlyJpegAndPngAreDecodedKnownByTheirBytes) {
    // The accepted formats are told by their first bytes. The last row passes for a JPEG by those
    // bytes and still has to fail, so a failed JPEG read must not fall back to another reader.
    const struct {
        const char* what;
        QByteArray bytes;
        bool decodes;
    } cases[] = {
        {"JPEG", QByteArray::fromStdString(encoded(60, 90, "JPEG")), true},
        {"PNG", QByteArray::fromStdString(encoded(60, 90, "PNG")), true},
        {"SVG", posterSizedSvg(), false},
        {"SVG after white space", "  \n" + posterSizedSvg(), false},
        {"GIF",
         QByteArray::fromHex(
             "4749463839610100010080000000000000ffffff21f90401000000002c00000000010001000002024401003b"),
         false},
        {"icon", QByteArray::fromStdString(encoded(60, 90, "ICO")), false},
        {"a JPEG's first bytes before an SVG", QByteArray("\xFF\xD8\xFF", 3) + posterSizedSvg(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // If a format could not be written here, its bytes would be empty and a refusal would
        // prove nothing.
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_EQ(ImagePipeline::decode(c.bytes, 320).has_value(), c.decodes);
    }
}

TEST_F(PipelineFixture, AnAddressNamesNoFormatAndEveryReadIsBounded) {
    // An SVG served as a JPEG is refused; a PNG served as one decodes.
    art.jpeg = posterSizedSvg().toStdString();
    EXPECT_FALSE(load(art.url("/poster.jpg"), {300, 450}));
    // The refused SVG is now on disk under this address, so this also shows that a stored file
    // which does not decode is fetched again.
    art.jpeg = encoded(40, 60, "PNG");
    const auto png = load(art.url("/poster.jpg"), {300, 450});
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), QSize(40, 60));

    // A cached file over the cap is not read: the address is fetched again.
    const QUrl other = art.url("/hop");
    // Placed under the name the pipeline looks for. The folder already exists from the loads
    // above.
    const auto cached = temp / "Artwork" / ImagePipeline::fileName(other).toStdString();
    {
        std::ofstream out(cached, std::ios::binary);
        out << encoded(40, 60, "PNG");
    }
    // One byte over the cap. The file still begins with a valid PNG, so its size is the only
    // reason not to use it.
    std::filesystem::resize_file(cached, ImagePipeline::kMaxBodyBytes + 1);
    const int before = art.posterHits.load();
    EXPECT_TRUE(load(other, {100, 100}));
    // "/hop" redirects to the poster, so one more poster hit proves that the fetch took place.
    EXPECT_EQ(art.posterHits.load(), before + 1);

    // So is a local file over the cap.
    const auto large = temp / "large.png";
    {
        std::ofstream out(large, std::ios::binary);
        out << encoded(40, 60, "PNG");
    }
    std::filesystem::resize_file(large, ImagePipeline::kMaxBodyBytes + 1);
    // A local file has no server to fall back on, so the request ends without an image.
    EXPECT_FALSE(load(ImagePipeline::localFileUrl(large), {100, 100}));
}

// A server that sends a head and one byte, then nothing: the fetch gives up at its deadline.
TEST(ImagePipelineDeadline, AFetchThatNeverEndsGivesUpAtItsDeadline) {
    test::TempDir temp;
    test::ScriptedHttpServer slow{[](asio::ip::tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nx";
        co_await asio::async_write(socket, asio::buffer(head), asio::use_awaitable);
        // Keeps the handler from returning, so the body stays 99,999 bytes short of the promised
        // length.
        asio::steady_timer forever(socket.get_executor(), std::chrono::hours(24));
        co_await forever.async_wait(asio::use_awaitable);
    }};
    auto clock = std::make_shared<base::ManualClock>();
    // The deadline is measured on the manual clock, so its thirty seconds pass only when the test
    // advances it.
    ImagePipeline pipeline(ImagePipeline::Options{
        .directory = temp / "Artwork", .fetchDeadline = std::chrono::seconds(30), .clock = clock});
    const QUrl url(QString::fromStdString(slow.url("/slow.jpg").toString()));

    asio::io_context context;
    // The outer optional tells whether the request has finished, the inner one whether it gave an
    // image.
    std::optional<std::optional<QImage>> result;
    asio::co_spawn(context, pipeline.image(url, {100, 100}),
                   [&](std::exception_ptr, std::optional<QImage> image) { result = std::move(image); });
    // The request needs a thread of its own, since this one has to move the clock while the fetch
    // is waiting.
    std::thread caller([&] { context.run(); });
    // The clock may move only once the fetch sleeps on it, or the deadline would start from a
    // later time. This limit, in real time, keeps the wait from hanging if no deadline is ever
    // set.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clock->sleeperCount() == 0 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    EXPECT_EQ(clock->sleeperCount(), 1u) << "the fetch runs without a deadline";
    // One second short of the deadline the fetch must still be waiting; the next advance reaches
    // thirty.
    clock->advance(std::chrono::seconds(29));
    EXPECT_FALSE(result);
    clock->advance(std::chrono::seconds(1));
    // Joining first makes sure the callback has run before the final result is read.
    caller.join();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}
