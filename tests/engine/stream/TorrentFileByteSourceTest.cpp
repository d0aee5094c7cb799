/*
 * Checks how bytes of one torrent file are served while the torrent is still downloading. The
 * tests first cover placing a file on the torrent's pieces and refusing files that cannot be
 * served, then the provider that turns session state and events into held pieces, finished pieces
 * and playhead reports. Tests against the fake session run on the fixture's own context, while
 * those that read from disk or use real sessions go through a SessionDriver. The last test joins
 * the parts: reads wait on a held download, a peer is connected, and the returned bytes are
 * compared with the seeded file.
 */
#include "engine/stream/TorrentFileByteSource.hpp"
#include "engine/stream/TorrentPieceAvailability.hpp"

#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "engine/stream/StreamControllerError.hpp"
#include "support/FakeTorrentSession.hpp"
#include "support/RunToEnd.hpp"
#include "support/SessionDriver.hpp"
#include "support/TempDir.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;

const torrent::TorrentID kSourceTorrent = torrent::TorrentID::from("0123456789abcdef0123456789abcdef01234567");
// Used for events about another torrent, which a provider built for kSourceTorrent has to ignore.
const torrent::TorrentID kOtherSource = torrent::TorrentID::from("76543210fedcba9876543210fedcba9876543210");

// Takes every report, in order.
class RecordingObserver final : public PlayheadObserver {
public:
    // The lock is taken inside the coroutine body and there is no co_await after it, so it is
    // never held across a suspension.
    asio::awaitable<void> playheadMoved(torrent::FileIndex file, std::int64_t offset) override {
        std::lock_guard lock(m_mutex);
        m_reports.emplace_back(file.value, offset);
        co_return;
    }
    // Returns a copy made under the lock, so a caller can compare it while further reports come
    // in.
    std::vector<std::pair<std::int64_t, std::int64_t>> reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_reports;
};

// The seed is fixed, so a given size yields the same bytes on every run. Missing parent folders
// are created first, because opening an ofstream does not create them.
std::vector<std::uint8_t> writeRandomFile(const std::filesystem::path& path, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::mt19937 random(11);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a test opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> bytesOf(const core::ByteBuffer& buffer) { return {buffer.begin(), buffer.end()}; }

// The piece count rounds up, so a short last piece counts: 2,500 bytes in pieces of 1,000 give
// (2500 + 999) / 1000 = 3. The piece length is the divisor and must not be zero here.
torrent::TorrentMetadata metadataOf(std::int64_t pieceLength, std::int64_t totalSize,
                                    std::vector<torrent::TorrentFile> files) {
    return {.name = "Show",
            .totalSize = totalSize,
            .pieceLength = static_cast<int>(pieceLength),
            .pieceCount = static_cast<int>((totalSize + pieceLength - 1) / pieceLength),
            .files = std::move(files)};
}

class TorrentFileByteSourceTest : public ::testing::Test {
protected:
    template <class T>
    T run(asio::awaitable<T> body) {
        return pellora::test::runToEnd(m_context, std::move(body));
    }
    // The provider is bound to file index 3 whatever map it is given, which is why the expected
    // playhead reports below carry a 3. Without an observer argument it gets a null one.
    std::shared_ptr<TorrentPieceAvailability> availability(core::PieceMap map,
                                                           std::shared_ptr<PlayheadObserver> observer = nullptr) {
        return std::make_shared<TorrentPieceAvailability>(m_context.get_executor(), m_session, kSourceTorrent,
                                                          torrent::FileIndex{3}, map, std::move(observer));
    }

    // Declared before the session, so it is destroyed after it. Coroutines started by a test make
    // progress only while something runs this context.
    asio::io_context m_context;
    std::shared_ptr<pellora::test::FakeTorrentSession> m_session = pellora::test::FakeTorrentSession::create();
};

TEST(TorrentFileByteSource, PieceMapNeedsAValidPlaceInTheTorrent) {
    // 1,000-byte pieces, 5,000 bytes in all.
    const auto map = [](std::int64_t offset, std::int64_t size) {
        return TorrentFileByteSource::pieceMapFor(
            torrent::TorrentFile{.index = torrent::FileIndex{0}, .path = "a.mkv", .size = size, .offset = offset},
            metadataOf(1000, 5000, {}));
    };
    EXPECT_TRUE(map(1500, 2500));
    EXPECT_TRUE(map(5000, 0));  // an empty file at the very end
    EXPECT_FALSE(map(-1, 100));
    EXPECT_FALSE(map(0, -1));
    // Ends one byte too far: 4000 + 1001 = 5001 of 5000.
    EXPECT_FALSE(map(4000, 1001));
    // Being empty does not excuse an offset past the end; 5000 is the last one accepted.
    EXPECT_FALSE(map(5001, 0));
    torrent::TorrentMetadata noPieces = metadataOf(1000, 5000, {});
    // Zeroed only after metadataOf has returned, since that function divides by the piece length.
    noPieces.pieceLength = 0;
    EXPECT_FALSE(TorrentFileByteSource::pieceMapFor(
        torrent::TorrentFile{.index = torrent::FileIndex{0}, .path = "a", .size = 1, .offset = 0}, noPieces));
}

TEST_F(TorrentFileByteSourceTest, RefusesFilesItCannotServe) {
    const auto metadata =
        metadataOf(1000, 5000,
                   {{.index = torrent::FileIndex{0}, .path = "Show/e1.mkv", .size = 2000, .offset = 0},
                    {.index = torrent::FileIndex{1}, .path = "Show/e2.mkv", .size = 4000, .offset = 2000},
                    {.index = torrent::FileIndex{2}, .path = "../e3.mkv", .size = 1000, .offset = 4000},
                    {.index = torrent::FileIndex{3}, .path = "/etc/e4.mkv", .size = 1000, .offset = 4000}});
    // Indexes -1 and 4 lie outside the list of four. File 1 ends at 2000 + 4000 = 6000, beyond the
    // 5,000 bytes of the torrent. Files 2 and 3 fit, so only their paths, one climbing out with
    // ".." and one absolute, can get them refused.
    for (const std::int64_t index : {-1, 4, 1, 2, 3}) {
        try {
            // The refusal comes from create itself, before any coroutine is run, and has the same
            // error for each cause.
            TorrentFileByteSource::create(m_context.get_executor(), m_session, kSourceTorrent, metadata,
                                          torrent::FileIndex{index}, "/downloads", nullptr);
            ADD_FAILURE() << "file " << index << " was accepted";
        } catch (const StreamControllerError& error) {
            EXPECT_EQ(error, StreamControllerError::noPlayableFile()) << index;
            EXPECT_EQ(error.plainLanguage(), "This release doesn't seem to contain anything playable.");
        }
    }
}

TEST_F(TorrentFileByteSourceTest, LocatesTheFileUnderTheSaveFolder) {
    const auto metadata =
        metadataOf(1000, 5000,
                   {{.index = torrent::FileIndex{0}, .path = "Show/S01/e0.mkv", .size = 1000, .offset = 0},
                    {.index = torrent::FileIndex{1}, .path = "Show/S01/e1.mkv", .size = 4000, .offset = 1000}});
    const auto source = TorrentFileByteSource::create(m_context.get_executor(), m_session, kSourceTorrent, metadata,
                                                      torrent::FileIndex{1}, "/downloads", nullptr);
    EXPECT_EQ(source->fileURL(), std::filesystem::path("/downloads/Show/S01/e1.mkv"));
    EXPECT_EQ(source->contentType(), "video/x-matroska");
    EXPECT_EQ(source->fileIndex(), torrent::FileIndex{1});
    EXPECT_EQ(source->length(), 4000);
    // The arguments are piece length, torrent size, file offset and file length, so the map keeps
    // the file's place in the torrent and not just its size.
    EXPECT_EQ(source->pieceMap(), *core::PieceMap::make(1000, 5000, 1000, 4000));
}

TEST_F(TorrentFileByteSourceTest, SnapshotTakesTheHeldBitsOfTheTorrentsPieces) {
    const auto provider = availability(*core::PieceMap::make(1000, 10000, 0, 10000));
    // 16 bits for 10 pieces: bits 0, 3 and 12 set; bit 12 lies beyond the torrent.
    m_session->setHavePieces(torrent::PieceBitfield(16, {0b00001001, 0b00010000}));
    core::PieceAvailability held = run(provider->snapshot());
    EXPECT_EQ(held.pieceCount(), 10);
    EXPECT_EQ(held.count(), 2);
    EXPECT_TRUE(held.contains(torrent::PieceIndex{0}));
    EXPECT_TRUE(held.contains(torrent::PieceIndex{3}));

    m_session->setHavePieces(std::nullopt);  // the session cannot say
    held = run(provider->snapshot());
    // The piece count comes from the map, so an unknown state still gives a set of the right size
    // with nothing held.
    EXPECT_EQ(held.pieceCount(), 10);
    EXPECT_EQ(held.count(), 0);
}

TEST_F(TorrentFileByteSourceTest, StreamsThisTorrentsPiecesUntilItIsRemoved) {
    const auto provider = availability(*core::PieceMap::make(1000, 10000, 0, 10000));
    // The subscription exists as soon as this returns, before the first next(), so the events
    // published below wait in the queue until they are read.
    base::AsyncQueue<torrent::PieceIndex> pieces = provider->completedPieces();
    EXPECT_EQ(m_session->subscriberCount(), 1u);
    m_session->publish(torrent::events::PieceFinished{kOtherSource, torrent::PieceIndex{1}});
    m_session->publish(torrent::events::HashFailed{kSourceTorrent, torrent::PieceIndex{2}});
    m_session->publish(torrent::events::PieceFinished{kSourceTorrent, torrent::PieceIndex{4}});
    // Another torrent's removal must not end the stream; piece 5, published after it, still has to
    // arrive.
    m_session->publish(torrent::events::Removed{kOtherSource});
    m_session->publish(torrent::events::PieceFinished{kSourceTorrent, torrent::PieceIndex{5}});
    m_session->publish(torrent::events::Removed{kSourceTorrent});
    // Comes after this torrent's own removal, so the third next() must give the end of the stream
    // and not piece 6.
    m_session->publish(torrent::events::PieceFinished{kSourceTorrent, torrent::PieceIndex{6}});
    EXPECT_EQ(run(pieces.next()), std::optional(torrent::PieceIndex{4}));
    EXPECT_EQ(run(pieces.next()), std::optional(torrent::PieceIndex{5}));
    EXPECT_EQ(run(pieces.next()), std::nullopt);
    EXPECT_EQ(m_session->subscriberCount(), 0u);

    // Each reading is its own subscription, and a consumer that stops ends it.
    base::AsyncQueue<torrent::PieceIndex> first = provider->completedPieces();
    base::AsyncQueue<torrent::PieceIndex> second = provider->completedPieces();
    EXPECT_EQ(m_session->subscriberCount(), 2u);
    first.stop();
    // Lets work left on the context by the stop finish before the subscribers are counted.
    pellora::test::drain(m_context);
    EXPECT_EQ(m_session->subscriberCount(), 1u);
    m_session->publish(torrent::events::PieceFinished{kSourceTorrent, torrent::PieceIndex{7}});
    EXPECT_EQ(run(second.next()), std::optional(torrent::PieceIndex{7}));
}

TEST_F(TorrentFileByteSourceTest, ReportsTheStartOfTheFirstPieceAskedFor) {
    auto observer = std::make_shared<RecordingObserver>();
    // A file starting in the middle of piece 7 of 1,000-byte pieces.
    const auto midPiece = availability(*core::PieceMap::make(1000, 20000, 7500, 5000), observer);
    run(midPiece->prioritize({5, 5}));
    EXPECT_TRUE(observer->reports().empty());
    // Piece 7 starts at byte 7000, 500 bytes before the file does. The offset within the file
    // would be -500, so the report is held at 0.
    run(midPiece->prioritize({7, 12}));
    // A file from the torrent's start, in pieces of 1 MiB.
    const auto fromStart = availability(*core::PieceMap::make(1048576, 20 * 1048576, 0, 20 * 1048576), observer);
    run(fromStart->prioritize({7, 12}));
    // Both providers share the observer, so the reports add up in order. The second is 7 * 1048576
    // = 7340032; the {5, 5} request left none.
    EXPECT_EQ(observer->reports(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 0}, {3, 7340032}}));
    const auto unobserved = availability(*core::PieceMap::make(1000, 20000, 0, 20000));
    // There is nothing to compare here: the request only has to complete with a null observer.
    run(unobserved->prioritize({7, 12}));
}

TEST_F(TorrentFileByteSourceTest, ReadsAreCutAtTheEndOfTheFile) {
    pellora::test::TempDir dir;
    pellora::test::SessionDriver driver;  // file reads resume from the read pool
    const auto content = writeRandomFile(dir / "Show" / "e1.mkv", 3000);
    // Marks all three pieces as held, so these reads have no piece to wait for.
    m_session->setHavePieces(torrent::PieceBitfield(3, {0b111}));
    const auto metadata =
        metadataOf(1000, 3000, {{.index = torrent::FileIndex{0}, .path = "Show/e1.mkv", .size = 3000, .offset = 0}});
    const auto source = TorrentFileByteSource::create(driver.context().get_executor(), m_session, kSourceTorrent,
                                                      metadata, torrent::FileIndex{0}, dir.path(), nullptr);
    // A read starting exactly at the file's length gives an empty buffer, not an error. The next
    // one asks for 10 bytes at 2996 and gets the 4 that remain.
    EXPECT_TRUE(driver.run(source->read(3000, 10)).empty());
    EXPECT_EQ(bytesOf(driver.run(source->read(2996, 10))), std::vector<std::uint8_t>(content.end() - 4, content.end()));
    EXPECT_EQ(bytesOf(driver.run(source->read(500, 1000))),
              std::vector<std::uint8_t>(content.begin() + 500, content.begin() + 1500));
}

// A file gone from disk is reported whichever way its bytes were to be sent, and still fails.
TEST_F(TorrentFileByteSourceTest, TellsTheObserverWhenTheFileIsGone) {
    pellora::test::TempDir dir;
    pellora::test::SessionDriver driver;
    // The session claims every piece, yet the test never writes the file, so the failure comes
    // from the disk and not from a missing piece.
    m_session->setHavePieces(torrent::PieceBitfield(3, {0b111}));
    const torrent::TorrentFile file{.index = torrent::FileIndex{0}, .path = "Show/e1.mkv", .size = 3000, .offset = 0};
    const auto map = *core::PieceMap::make(1000, 3000, 0, 3000);
    // Declared before the source because the callback keeps a reference to it.
    std::vector<core::StreamSourceError::Kind> told;
    TorrentFileByteSource source(
        driver.context().get_executor(), dir.path(), file, map,
        std::make_shared<TorrentPieceAvailability>(driver.context().get_executor(), m_session, kSourceTorrent,
                                                   torrent::FileIndex{0}, map, nullptr),
        [&told](const core::StreamSourceError& error) { told.push_back(error.kind()); });
    EXPECT_THROW(driver.run(source.fileSpan(0, 3000)), core::StreamSourceError);
    EXPECT_THROW(driver.run(source.read(0, 3000)), core::StreamSourceError);
    // One notice for fileSpan and one for read: the callback is told in addition to the exception,
    // not in place of it.
    EXPECT_EQ(told, (std::vector<core::StreamSourceError::Kind>(2, core::StreamSourceError::Kind::fileUnavailable)));
}

// A real downloader fetching from a real seeder on loopback: reads issued before the download
// starts wait for their pieces and return the seeded bytes.
TEST(TorrentFileByteSourceSwarm, ReadsAGrowingDownloadAsItsPiecesArrive) {
    constexpr int kPiece = 16 * 1024;
    // Makes 41 pieces, numbered 0 to 40, the last only 1,000 bytes long, so the reads also meet a
    // short piece.
    constexpr std::size_t kSize = 40 * kPiece + 1000;
    constexpr auto kWait = 60s;
    // Declared first and so destroyed last, after the sessions and the source that use its
    // context.
    pellora::test::SessionDriver driver;
    pellora::test::TempDir seedDir;
    pellora::test::TempDir downloadDir;
    const auto content = writeRandomFile(seedDir / "episode.mkv", kSize);
    const auto torrentFile = torrent::TorrentCreator::createTorrent(seedDir / "episode.mkv", kPiece);
    auto seeder = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    auto downloader = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    // The save folder already holds the finished file, which is what lets this session seed it.
    driver.run(seeder->addTorrent(torrentFile, seedDir.path().string()));
    const int seederPort = driver.run(seeder->tcpListenPort(kWait));
    // Held back so that no piece can arrive before the checks that both reads are still waiting.
    const torrent::TorrentID id = driver.run(downloader->addTorrent(
        torrentFile, downloadDir.path().string(), torrent::AddOptions{.holdDownload = true, .sequential = true}));
    const torrent::TorrentMetadata metadata = driver.run(downloader->waitForMetadata(id, kWait));

    auto observer = std::make_shared<RecordingObserver>();
    const auto source = TorrentFileByteSource::create(driver.context().get_executor(), downloader, id, metadata,
                                                      torrent::FileIndex{0}, downloadDir.path(), observer);
    // Asks for 10,000 bytes where 5,000 remain, so it is cut at the end of the file and needs
    // pieces 39 and 40.
    auto tail = driver.spawn(source->read(static_cast<std::int64_t>(kSize) - 5000, 10000));
    // Three pieces' worth of bytes, but starting 100 bytes into piece 20, so it touches four: 20
    // to 23.
    auto middle = driver.spawn(source->read(20 * kPiece + 100, 3 * kPiece));
    driver.run(source->prioritize(20 * kPiece + 100, 3 * kPiece));
    // The report names the start of piece 20, byte 327680, and not the requested byte 327780.
    EXPECT_EQ(observer->reports(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 20 * kPiece}}));
    EXPECT_FALSE(tail->done);
    EXPECT_FALSE(middle->done);

    driver.run(downloader->connectPeer(id, "127.0.0.1", seederPort));
    driver.run(downloader->startDownload(id));
    // Both reads have to be done before get() is called on them below.
    driver.runUntil([&] { return tail->done && middle->done; });
    EXPECT_EQ(bytesOf(tail->get()), std::vector<std::uint8_t>(content.end() - 5000, content.end()));
    EXPECT_EQ(bytesOf(middle->get()),
              std::vector<std::uint8_t>(content.begin() + 20 * kPiece + 100, content.begin() + 23 * kPiece + 100));
    // Spans pieces that neither earlier read needed, so it may have to wait for the rest of the
    // download.
    const auto whole = driver.run(source->read(0, static_cast<std::int64_t>(kSize)));
    EXPECT_EQ(bytesOf(whole), content);

    // Shutdown is a coroutine and needs the driver to run it. Both sessions are stopped here,
    // before their folders go out of scope.
    driver.run(downloader->shutdown());
    driver.run(seeder->shutdown());
}

}  // namespace
}  // namespace pellora::engine
