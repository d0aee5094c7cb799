// The session service over real loopback sessions: a seeder, a downloader, and generated content.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/ManualClock.hpp"
#include "support/SessionDriver.hpp"
#include "support/TempDir.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::torrent {
namespace {

using namespace std::chrono_literals;
using test::SessionDriver;
using Code = TorrentError::Code;

// 16 KiB is also the block size BitTorrent peers request, so each of these 48 pieces is a single
// block and the content is 786,432 bytes. Pieces of many blocks have a test of their own below.
constexpr int kPiece = 16 * 1024;
constexpr int kPieces = 48;
// An upper bound for one wait, not a delay: a wait ends as soon as its event or value arrives.
constexpr auto kWait = 60s;

// The same seed gives the same bytes on each run, because the output of mt19937 is fixed by the
// standard.
std::vector<uint8_t> writeRandomFile(const std::filesystem::path& path, size_t size, uint32_t seed) {
    std::filesystem::create_directories(path.parent_path());
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    // The stream is a temporary, closed at the end of this statement, so the bytes have been
    // handed to the file before the caller hashes or copies it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// `piece` must lie within the content, and the content must be a whole number of pieces, since no
// shorter last piece is handled. Piece 3 is bytes 49,152 up to 65,536.
std::vector<uint8_t> pieceOf(const std::vector<uint8_t>& content, int piece) {
    const auto begin = content.begin() + static_cast<std::ptrdiff_t>(piece) * kPiece;
    return {begin, begin + kPiece};
}

// The next event that matches, or none when the stream ends or nothing matches within the wait.
asio::awaitable<std::optional<TorrentEvent>> nextMatching(base::AsyncQueue<TorrentEvent>& stream,
                                                          std::function<bool(const TorrentEvent&)> match) {
    using namespace asio::experimental::awaitable_operators;
    // The predicate comes in as a parameter, which the coroutine's frame keeps, so the reader does
    // not depend on captures of the lambda object. The stream is a reference and must outlive the
    // wait.
    auto reader = [](base::AsyncQueue<TorrentEvent>& s,
                     std::function<bool(const TorrentEvent&)> m) -> asio::awaitable<std::optional<TorrentEvent>> {
        // Events that do not match are taken off the stream and dropped. A later call cannot find
        // them, so tests have to ask for events in the order they are expected.
        while (auto event = co_await s.next()) {
            if (m(*event)) co_return event;
        }
        co_return std::nullopt;
    };
    asio::steady_timer timer(co_await asio::this_coro::executor, kWait);
    // The first side to finish cancels the other. Index 0 means the reader ended, with an event
    // or, if the stream was over, with none; index 1 means the timer ran out. The timer runs on
    // real time, whatever clock the session was given.
    auto result = co_await (reader(stream, std::move(match)) || timer.async_wait(asio::use_awaitable));
    if (result.index() == 0) co_return std::get<0>(std::move(result));
    co_return std::nullopt;
}

// Matches on both the alternative and the torrent: get_if gives null for an event of another type,
// so `torrent` is read only on the right one. The id is captured by copy.
template <class Event>
std::function<bool(const TorrentEvent&)> isEvent(const TorrentID& torrent) {
    return [torrent](const TorrentEvent& event) {
        const auto* e = std::get_if<Event>(&event);
        return e != nullptr && e->torrent == torrent;
    };
}

// Runs work that is expected to fail and returns its code. Exceptions other than TorrentError pass
// through to the test.
template <class T>
TorrentError::Code failureOf(SessionDriver& driver, asio::awaitable<T> body) {
    try {
        driver.run(std::move(body));
    } catch (const TorrentError& error) {
        return error.code();
    }
    // Recorded before a code is returned, so even a test that expects Code::libtorrent fails when
    // the operation succeeds.
    ADD_FAILURE() << "the operation did not fail";
    return Code::libtorrent;
}

// Gives each test a seeder that already seeds one random file and a downloader that knows nothing
// of it; the test chooses how the downloader adds the torrent and finds its peer. Both sessions
// are declared after the driver and the folders, so the fixture lets go of them first.
class TorrentSwarm : public ::testing::Test {
protected:
    void SetUp() override {
        content = writeRandomFile(seedDir / "episode.mkv", kPieces * kPiece, 5);
        torrent = TorrentCreator::createTorrent(seedDir / "episode.mkv", kPiece);
        seeder = TorrentSession::start(SessionConfiguration::loopbackOnly());
        downloader = TorrentSession::start(SessionConfiguration::loopbackOnly());
        // Subscribed before the add, so the change to seeding cannot slip by. If it happens before
        // the status call below, the status shows it; if it happens between that call and the
        // wait, the event is already queued in this stream.
        auto seederEvents = seeder->events();
        id = driver.run(seeder->addTorrent(torrent, seedDir.path().string()));
        seederPort = driver.run(seeder->tcpListenPort(kWait));
        // A peer that dials before the seeder has checked its files is turned away.
        if (driver.run(seeder->status(id)).state != TorrentState::seeding) {
            ASSERT_TRUE(driver.run(nextMatching(seederEvents, [this](const TorrentEvent& event) {
                const auto* changed = std::get_if<events::StateChanged>(&event);
                return changed != nullptr && changed->torrent == id && changed->state == TorrentState::seeding;
            })));
        }
    }

    // googletest runs this after a failed assertion too, also one in SetUp. Each shutdown is
    // awaited on the driver, which therefore has to be alive still.
    void TearDown() override {
        driver.run(downloader->shutdown());
        driver.run(seeder->shutdown());
    }

    std::vector<uint8_t> readDownloaded(int piece) {
        std::vector<uint8_t> bytes(kPiece);
        const int fd = ::open((downloadDir / "episode.mkv").c_str(), O_RDONLY);
        // A missing file or a short read gives an empty vector, so a comparison with pieceOf fails
        // with a clear difference instead of comparing leftover zeros. Reading by offset needs no
        // seek: piece 3 starts at byte 49,152.
        const ssize_t n = fd < 0 ? -1 : ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(piece) * kPiece);
        if (fd >= 0) ::close(fd);
        if (n != kPiece) bytes.clear();
        return bytes;
    }

    SessionDriver driver;
    test::TempDir seedDir;
    test::TempDir downloadDir;
    std::vector<uint8_t> content;
    std::vector<uint8_t> torrent;
    std::shared_ptr<TorrentSession> seeder;
    std::shared_ptr<TorrentSession> downloader;
    TorrentID id;
    int seederPort = 0;
};

TEST_F(TorrentSwarm, MagnetWithPeerHintDownloadsEveryPieceInOrderToDisk) {
    // Subscribed before the add, so that no piece event of this torrent comes too early to be
    // seen.
    auto stream = downloader->events();
    const TorrentID added = driver.run(
        downloader->addMagnet("magnet:?xt=urn:btih:" + id.hex() + "&dn=episode.mkv", downloadDir.path().string()));
    EXPECT_EQ(added, id);
    // The magnet holds no more than the hash and a display name; the metadata has to come from
    // this peer, so the connection must be asked for before the wait below.
    driver.run(downloader->connectPeer(id, "127.0.0.1", seederPort));
    const TorrentMetadata metadata = driver.run(downloader->waitForMetadata(id, kWait));
    EXPECT_EQ(metadata.name, "episode.mkv");
    EXPECT_EQ(metadata.pieceCount, kPieces);
    ASSERT_EQ(metadata.files.size(), 1u);
    EXPECT_EQ(metadata.files[0], (TorrentFile{FileIndex{0}, "episode.mkv", kPieces * kPiece, 0, 4}));

    // Each piece is on disk by the time its finished event is read.
    std::set<std::int64_t> finished;
    // Counts distinct pieces in whatever order they finish; a repeated event would not bring the
    // loop nearer its end. If none comes within the wait, the message tells how many had arrived.
    while (finished.size() < static_cast<size_t>(kPieces)) {
        auto event = driver.run(nextMatching(
            stream, [&](const TorrentEvent& e) { return std::holds_alternative<events::PieceFinished>(e); }));
        ASSERT_TRUE(event) << finished.size() << " pieces finished";
        const std::int64_t piece = std::get<events::PieceFinished>(*event).piece.value;
        EXPECT_EQ(readDownloaded(piece), pieceOf(content, piece)) << piece;
        finished.insert(piece);
    }
    // The loop above drops the events it does not look for, so a Finished that came before the
    // last PieceFinished would be gone and this wait would run out. The order of the two is
    // thereby tested as well.
    ASSERT_TRUE(driver.run(nextMatching(stream, isEvent<events::Finished>(id))));
    EXPECT_TRUE(driver.run(downloader->havePieces(id)).isComplete());
    const TorrentStatus status = driver.run(downloader->status(id));
    EXPECT_EQ(status.progress, 1.0);
    EXPECT_EQ(status.piecesHave, kPieces);
    // Asks for two entries although the torrent has one file: the result has the length asked for,
    // with 0 in the place that has no file.
    EXPECT_EQ(driver.run(downloader->fileProgress(id, 2)), (std::vector<int64_t>{kPieces * kPiece, 0}));
    EXPECT_FALSE(driver.run(downloader->errorMessage(id)));
}

TEST_F(TorrentSwarm, ConcurrentReadsOfOnePieceAllGetItsBytes) {
    const TorrentID added = driver.run(downloader->addTorrent(torrent, downloadDir.path().string()));
    // Subscribing after the add is early enough here, because no piece can arrive before the peer
    // is connected on the next line.
    auto stream = downloader->events();
    driver.run(downloader->connectPeer(added, "127.0.0.1", seederPort));
    ASSERT_TRUE(driver.run(nextMatching(stream, isEvent<events::Finished>(id))));

    // Spawned rather than run, so that all three reads are outstanding together; run() would
    // finish each before starting the next. Two ask for piece 5 and one for piece 6, which shows
    // that a shared answer reaches both readers and is not mixed up with another.
    auto first = driver.spawn(downloader->readPiece(id, PieceIndex{5}, kWait));
    auto second = driver.spawn(downloader->readPiece(id, PieceIndex{5}, kWait));
    auto other = driver.spawn(downloader->readPiece(id, PieceIndex{6}, kWait));
    driver.runUntil([&] { return first->done && second->done && other->done; });
    EXPECT_EQ(first->get(), pieceOf(content, 5));
    EXPECT_EQ(second->get(), pieceOf(content, 5));
    EXPECT_EQ(other->get(), pieceOf(content, 6));
    // Valid indices are 0 to 47, so 48 is the first one out of range.
    EXPECT_EQ(failureOf(driver, downloader->readPiece(id, PieceIndex{kPieces}, kWait)), Code::invalidArgument);
}

TEST_F(TorrentSwarm, HoldDownloadReceivesMetadataBesideTheSeederAndWaitsForStart) {
    auto stream = downloader->events();
    driver.run(downloader->addMagnet("magnet:?xt=urn:btih:" + id.hex(), downloadDir.path().string(),
                                     AddOptions{.holdDownload = true}));
    driver.run(downloader->connectPeer(id, "127.0.0.1", seederPort));
    EXPECT_EQ(driver.run(downloader->waitForMetadata(id, kWait)).pieceCount, kPieces);
    // The metadata has come from the seeder by now, so the connection works, and the zeros below
    // are due to the hold and not to a missing peer.
    const TorrentStatus held = driver.run(downloader->status(id));
    EXPECT_TRUE(held.hasMetadata);
    EXPECT_EQ(held.piecesHave, 0);
    EXPECT_EQ(held.payloadDownloaded, 0);

    // Ends the hold; the same torrent then downloads to its end without being added again.
    driver.run(downloader->startDownload(id));
    ASSERT_TRUE(driver.run(nextMatching(stream, isEvent<events::Finished>(id))));
    EXPECT_EQ(readDownloaded(kPieces - 1), pieceOf(content, kPieces - 1));
}

// The magnet's own peer is reached by the add alone, and the held torrent keeps that connection
// through the hold: once the seeder (set up as the demo seeder is) accepts nobody new, the download
// can only finish on it.
TEST_F(TorrentSwarm, HeldMagnetKeepsItsNamedPeerThroughTheHold) {
    // With this setting on, libtorrent may drop a peer when neither side has a use for the other.
    // Turning it off keeps the seeder from cutting the held downloader, which asks for no pieces.
    driver.run(seeder->setBool("close_redundant_connections", false));
    auto stream = downloader->events();
    // x.pe is the magnet parameter for a peer's address, which is why no connectPeer call follows.
    const std::string magnet = "magnet:?xt=urn:btih:" + id.hex() + "&x.pe=127.0.0.1:" + std::to_string(seederPort);
    driver.run(downloader->addMagnet(magnet, downloadDir.path().string(), AddOptions{.holdDownload = true}));
    EXPECT_EQ(driver.run(downloader->waitForMetadata(id, kWait)).pieceCount, kPieces);
    EXPECT_EQ(driver.run(downloader->status(id)).piecesHave, 0);
    // Must come after the metadata, which proves the connection is up, and before the hold ends.
    // Earlier, the downloader might not have got in at all; later, it could have finished over a
    // new connection.
    driver.run(seeder->setString("listen_interfaces", ""));
    driver.run(downloader->startDownload(id));
    ASSERT_TRUE(driver.run(nextMatching(stream, isEvent<events::Finished>(id))));
    EXPECT_EQ(readDownloaded(0), pieceOf(content, 0));
}

// A seed left to the library's rules drops a peer whose handshake says it only uploads. A held torrent
// does not say so, so the seed it reached while held stays connected, and the download finishes on
// it once the seed accepts nobody new.
TEST_F(TorrentSwarm, HeldTorrentKeepsASeedThatClosesRedundantConnections) {
    auto stream = downloader->events();
    driver.run(downloader->addTorrent(torrent, downloadDir.path().string(), AddOptions{.holdDownload = true}));
    driver.run(downloader->connectPeer(id, "127.0.0.1", seederPort));
    // The seeder's own peer count is asked for, because it is the seeder that must have taken the
    // connection before it stops accepting. Each round awaits a status call, and the deadline ends
    // the loop if no peer appears.
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (driver.run(seeder->status(id)).peerCount == 0) ASSERT_LT(std::chrono::steady_clock::now(), until);
    driver.run(seeder->setString("listen_interfaces", ""));
    EXPECT_EQ(driver.run(downloader->status(id)).piecesHave, 0);
    driver.run(downloader->startDownload(id));
    ASSERT_TRUE(driver.run(nextMatching(stream, isEvent<events::Finished>(id))));
    EXPECT_EQ(readDownloaded(kPieces - 1), pieceOf(content, kPieces - 1));
}

// The seed, left to the library's rules, drops the held magnet once the metadata is in; the end of
// the hold dials it again by pausing and resuming the torrent, and nobody hears of that either.
TEST_F(TorrentSwarm, HoldEndingWithoutPeersReachesTheSeedAgainQuietly) {
    auto stream = downloader->events();
    const std::string magnet = "magnet:?xt=urn:btih:" + id.hex() + "&x.pe=127.0.0.1:" + std::to_string(seederPort);
    driver.run(downloader->addMagnet(magnet, downloadDir.path().string(), AddOptions{.holdDownload = true}));
    EXPECT_EQ(driver.run(downloader->waitForMetadata(id, kWait)).pieceCount, kPieces);
    // Waits until the seed has dropped the connection, so that startDownload really begins with no
    // peer; without this the test could pass on the old connection.
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (driver.run(downloader->status(id)).peerCount > 0) ASSERT_LT(std::chrono::steady_clock::now(), until);
    driver.run(downloader->startDownload(id));
    // Returns whichever of the three comes first. A pause or resume reported on the way to the end
    // would be returned in place of Finished and fail the check below.
    const auto seen = driver.run(nextMatching(stream, [this](const TorrentEvent& event) {
        return isEvent<events::Finished>(id)(event) || isEvent<events::Resumed>(id)(event) ||
               isEvent<events::Paused>(id)(event);
    }));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(std::holds_alternative<events::Finished>(*seen));
    EXPECT_FALSE(driver.run(downloader->status(id)).isPaused);
}

// An add that names peers resumes the torrent it added paused to reach them: nobody hears of that,
// and a torrent the session has already keeps its own state.
// Peers behind one carrier-grade NAT share an address: the application's session keeps a connection
// to each of them, where one connection per address would fold them into one entry.
TEST_F(TorrentSwarm, ApplicationSessionReachesEveryPeerOfASharedAddress) {
    auto second = TorrentSession::start(SessionConfiguration::loopbackOnly());
    test::TempDir secondDir;
    std::filesystem::copy_file(seedDir / "episode.mkv", secondDir / "episode.mkv");
    driver.run(second->addTorrent(torrent, secondDir.path().string()));
    const int secondPort = driver.run(second->tcpListenPort(kWait));

    // Starts from the application's configuration, since its handling of shared addresses is under
    // test, and changes just its reach: port 0 on loopback lets the system choose a free port, and
    // with the discovery services off the peers counted are the two connected here.
    SessionConfiguration configuration = SessionConfiguration::application();
    configuration.listenInterfaces = "127.0.0.1:0";
    configuration.enableDHT = false;
    configuration.enableLocalServiceDiscovery = false;
    configuration.enableUPnP = false;
    configuration.enableNATPMP = false;
    auto application = TorrentSession::start(configuration);
    // Held, so that neither connection ends as redundant before both are counted.
    driver.run(application->addTorrent(torrent, downloadDir.path().string(), AddOptions{.holdDownload = true}));
    for (const int port : {seederPort, secondPort}) driver.run(application->connectPeer(id, "127.0.0.1", port));
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (driver.run(application->status(id)).peerCount < 2) ASSERT_LT(std::chrono::steady_clock::now(), until);
    // TearDown knows the fixture's two sessions only, so these are shut down here.
    driver.run(application->shutdown());
    driver.run(second->shutdown());
}

TEST_F(TorrentSwarm, AddNamingPeersReportsNoResumeAndLeavesAPresentTorrentAsItIs) {
    auto stream = downloader->events();
    const std::string magnet = "magnet:?xt=urn:btih:" + id.hex() + "&x.pe=127.0.0.1:" + std::to_string(seederPort);
    driver.run(downloader->addMagnet(magnet, downloadDir.path().string()));
    // Paused and Resumed are matched too, so that either one, if reported before the metadata, is
    // returned first and fails the expectation below.
    const auto seen = driver.run(nextMatching(stream, [this](const TorrentEvent& event) {
        return isEvent<events::MetadataReceived>(id)(event) || isEvent<events::Resumed>(id)(event) ||
               isEvent<events::Paused>(id)(event);
    }));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(std::holds_alternative<events::MetadataReceived>(*seen));

    // A made-up hash of forty e's, which nobody here can serve, added paused. The second add names
    // a peer for the same hash; that must not resume a torrent the session already had.
    const TorrentID other = driver.run(seeder->addMagnet("magnet:?xt=urn:btih:" + std::string(40, 'e'),
                                                         seedDir.path().string(), AddOptions{.paused = true}));
    driver.run(seeder->addMagnet("magnet:?xt=urn:btih:" + other.hex() + "&x.pe=127.0.0.1:1", seedDir.path().string()));
    EXPECT_TRUE(driver.run(seeder->status(other)).isPaused);
}

TEST_F(TorrentSwarm, PiecePrioritiesAndDeadlinesChooseThePieces) {
    auto stream = downloader->events();
    // The trailing {0} leaves the torrent's one file unwanted, so that the pieces picked out by
    // the calls below are the ones that get downloaded.
    driver.run(downloader->addTorrent(torrent, downloadDir.path().string(), {}, {0}));
    // The index 2^40 is far past the last piece and must be ignored, not cut down: its low 32 bits
    // are 0, so a narrowed index would stand for piece 0, which could then turn up among the
    // finished ones.
    driver.run(
        downloader->setPieceDeadlines(id, {{PieceIndex{3}, 0ms}, {PieceIndex{7}, 5ms}, {PieceIndex{1LL << 40}, 1ms}}));
    driver.run(downloader->setPiecePriority(id, PieceIndex{10}, 7));
    driver.run(downloader->connectPeer(id, "127.0.0.1", seederPort));
    std::set<int> finished;
    while (finished.size() < 3) {
        auto event = driver.run(nextMatching(stream, isEvent<events::PieceFinished>(id)));
        ASSERT_TRUE(event);
        finished.insert(static_cast<int>(std::get<events::PieceFinished>(*event).piece.value));
    }
    // A set, because the order in which the three pieces finish is not promised.
    EXPECT_EQ(finished, (std::set<int>{3, 7, 10}));
    const PieceBitfield have = driver.run(downloader->havePieces(id));
    EXPECT_EQ(have.completedCount(), 3);
    EXPECT_TRUE(have[PieceIndex{3}] && have[PieceIndex{7}] && have[PieceIndex{10}]);
    // Pieces 3 and 7 are already finished, and by the third call no deadline is left to clear;
    // these calls must still succeed. Nothing but the absence of a failure is checked, also for
    // the last deadline, which is not a whole number of milliseconds.
    driver.run(downloader->clearPieceDeadlines(id, {PieceIndex{3}, PieceIndex{7}}));
    driver.run(downloader->clearAllPieceDeadlines(id));
    driver.run(downloader->clearPieceDeadline(id, PieceIndex{3}));
    driver.run(downloader->setPieceDeadline(id, PieceIndex{4}, 1900us));
}

TEST_F(TorrentSwarm, ResumeDataRestoresTheSeedInAnotherSession) {
    const std::vector<uint8_t> resume = driver.run(seeder->saveResumeData(id, kWait));
    ASSERT_FALSE(resume.empty());
    auto restored = TorrentSession::start(SessionConfiguration::loopbackOnly());
    // Subscribed before the add, so that the Checked event awaited below is caught.
    auto stream = restored->events();
    // Neither a folder nor a peer is named, so the complete set of pieces found below can come
    // only from the seeder's file, whose place the resume data carries.
    EXPECT_EQ(driver.run(restored->addResumeData(resume, std::nullopt)), id);
    // The resume data carries the info dictionary: the metadata is there at once.
    EXPECT_EQ(driver.run(restored->waitForMetadata(id, kWait)).pieceCount, kPieces);
    ASSERT_TRUE(driver.run(nextMatching(stream, isEvent<events::Checked>(id))));
    EXPECT_TRUE(driver.run(restored->havePieces(id)).isComplete());
    driver.run(restored->shutdown());
}

TEST_F(TorrentSwarm, AddOrFindTellsAHeldTorrentFromANewOneWhateverTheMagnetsForm) {
    // The seeder holds the torrent: every form of its magnet, and its file, find it and add nothing.
    for (const std::string& magnet : {"magnet:?xt=urn:btih:" + id.hex(), "magnet:?xt.1=urn:btih:" + id.hex(),
                                      "magnet:?dn=x&xt.2=urn:btih:" + id.hex()}) {
        // Passes a different folder from the one the seeder uses: the torrent is recognised by its
        // hash, and the folder plays no part in that.
        const AddOutcome found = driver.run(seeder->addOrFindMagnet(magnet, downloadDir.path().string()));
        EXPECT_EQ(found, (AddOutcome{id, true})) << magnet;
    }
    EXPECT_EQ(driver.run(seeder->addOrFindTorrent(torrent, downloadDir.path().string())), (AddOutcome{id, true}));

    // The order matters: the first add is new to the downloader and gives false, and the magnet of
    // the same torrent then finds it and gives true.
    EXPECT_EQ(driver.run(downloader->addOrFindTorrent(torrent, downloadDir.path().string())), (AddOutcome{id, false}));
    EXPECT_EQ(driver.run(downloader->addOrFindMagnet("magnet:?xt.1=urn:btih:" + id.hex(), downloadDir.path().string())),
              (AddOutcome{id, true}));
}

TEST_F(TorrentSwarm, RemovalEventCarriesTheId) {
    auto stream = seeder->events();
    // False keeps the downloaded files, as the last check confirms. The id has to be in the event
    // itself, since by then the session no longer knows the torrent.
    driver.run(seeder->remove(id, false));
    ASSERT_TRUE(driver.run(nextMatching(stream, isEvent<events::Removed>(id))));
    EXPECT_EQ(failureOf(driver, seeder->status(id)), Code::notFound);
    EXPECT_TRUE(std::filesystem::exists(seedDir / "episode.mkv"));
}

// With libtorrent's several disk threads a piece can pass its hash check while some of its blocks are
// still in the write cache. Pieces of many blocks, each read from the file the moment its finished
// event is read, must hold their bytes.
TEST(TorrentSession, EveryFinishedPieceOfManyBlocksIsInItsFile) {
    // 256 KiB makes sixteen blocks of 16 KiB to a piece, and 96 pieces make a file of 24 MiB,
    // which gives a late block many chances to show.
    constexpr int kLargePiece = 256 * 1024;
    constexpr int kLargePieces = 96;
    SessionDriver driver;
    test::TempDir seedDir;
    test::TempDir downloadDir;
    const auto content = writeRandomFile(seedDir / "film.mkv", size_t{kLargePieces} * kLargePiece, 9);
    const auto torrent = TorrentCreator::createTorrent(seedDir / "film.mkv", kLargePiece);
    auto seeder = TorrentSession::start(SessionConfiguration::loopbackOnly());
    auto downloader = TorrentSession::start(SessionConfiguration::loopbackOnly());
    // The test has a point only while this configuration leaves ordered disk access off; should
    // that change, it stops here instead of passing without proving anything.
    ASSERT_FALSE(SessionConfiguration::loopbackOnly().orderedDiskIO);
    const TorrentID id = driver.run(seeder->addTorrent(torrent, seedDir.path().string()));
    const int port = driver.run(seeder->tcpListenPort(kWait));
    auto stream = downloader->events();
    driver.run(downloader->addTorrent(torrent, downloadDir.path().string()));
    driver.run(downloader->connectPeer(id, "127.0.0.1", port));

    // The file may not exist yet, as the download has only just been asked for. The descriptor is
    // then -1, and each piece opens the file anew in the loop.
    const int fd = ::open((downloadDir / "film.mkv").c_str(), O_RDONLY);
    std::vector<uint8_t> bytes(kLargePiece);
    std::set<std::int64_t> finished;
    while (finished.size() < static_cast<size_t>(kLargePieces)) {
        auto event = driver.run(nextMatching(stream, isEvent<events::PieceFinished>(id)));
        ASSERT_TRUE(event) << finished.size() << " pieces finished";
        const std::int64_t piece = std::get<events::PieceFinished>(*event).piece.value;
        // Reuses the early descriptor if there is one. Once a piece is reported finished the file
        // must exist, so a failed open here makes the read below fail the test.
        const int file = fd >= 0 ? fd : ::open((downloadDir / "film.mkv").c_str(), O_RDONLY);
        const off_t offset = static_cast<off_t>(piece) * kLargePiece;
        // Read once, with no retry: a block still on its way to the file has to show up as a short
        // read or as wrong bytes.
        ASSERT_EQ(::pread(file, bytes.data(), bytes.size(), offset), kLargePiece) << piece;
        // Closes just a descriptor opened for this piece; the shared one is closed after the loop.
        if (file != fd) ::close(file);
        ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), content.begin() + offset)) << "piece " << piece;
        finished.insert(piece);
    }
    if (fd >= 0) ::close(fd);
    driver.run(downloader->shutdown());
    driver.run(seeder->shutdown());
}

TEST(TorrentSession, FailuresFollowTheReturnCodes) {
    SessionDriver driver;
    test::TempDir dir;
    auto session = TorrentSession::start(SessionConfiguration::loopbackOnly());
    const TorrentID unknown = TorrentID::from("0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(failureOf(driver, session->status(unknown)), Code::notFound);
    EXPECT_EQ(failureOf(driver, session->waitForMetadata(unknown, kWait)), Code::notFound);
    // enable_dht is a boolean setting in libtorrent, so setting it as an integer is refused.
    EXPECT_EQ(failureOf(driver, session->setInt("enable_dht", 1)), Code::invalidArgument);
    // The id is unknown as well, yet the answer is invalidArgument: the negative count is judged
    // before the torrent is looked up.
    EXPECT_EQ(failureOf(driver, session->fileProgress(unknown, -1)), Code::invalidArgument);
    // Five thousand million does not fit the 32-bit integer in which libtorrent keeps its
    // settings; the call must succeed all the same.
    driver.run(session->setInt("tick_interval", 5'000'000'000LL));
    driver.run(session->setBool("allow_multiple_connections_per_ip", true));
    driver.run(session->setString("user_agent", "Pellora"));

    // A magnet link the library cannot parse reports the library's text.
    try {
        driver.run(session->addMagnet("magnet:?dn=no-hash", dir.path().string()));
        ADD_FAILURE() << "the magnet link must be refused";
    } catch (const TorrentError& error) {
        // An unreadable link has no code of its own: it comes back as the general library error,
        // and the text says what was wrong.
        EXPECT_EQ(error.code(), Code::libtorrent);
        EXPECT_FALSE(error.text().empty());
    }
    // The hash is made up and no peer is named, so the torrent stays without metadata. Calls that
    // need it fail with noMetadata, while clearing all deadlines succeeds without it.
    const TorrentID magnet =
        driver.run(session->addMagnet("magnet:?xt=urn:btih:" + unknown.hex(), dir.path().string()));
    EXPECT_EQ(failureOf(driver, session->metadata(magnet)), Code::noMetadata);
    EXPECT_EQ(failureOf(driver, session->havePieces(magnet)), Code::noMetadata);
    driver.run(session->clearAllPieceDeadlines(magnet));
    driver.run(session->shutdown());
}

TEST(TorrentSession, WaitsTimeOutOnTheSessionClock) {
    SessionDriver driver;
    test::TempDir dir;
    auto clock = std::make_shared<base::ManualClock>();
    auto session = TorrentSession::start(SessionConfiguration::loopbackOnly(), clock);
    const TorrentID magnet = driver.run(
        session->addMagnet("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", dir.path().string()));
    auto wait = driver.spawn(session->waitForMetadata(magnet, 10s));
    // Waits until the coroutine is asleep on the manual clock, since time moved before that would
    // not count towards its time-out. The check of `done` keeps the loop from hanging if the wait
    // ends early.
    driver.runUntil([&] { return clock->sleeperCount() == 1 || wait->done; });
    EXPECT_FALSE(wait->done);
    // Exactly the limit, so reaching the deadline is enough and it need not be passed.
    clock->advance(10s);
    driver.runUntil([&] { return wait->done; });
    try {
        wait->get();
        ADD_FAILURE() << "the wait must time out";
    } catch (const TorrentError& error) {
        EXPECT_EQ(error.code(), Code::timedOut);
    }
    driver.run(session->shutdown());
}

TEST(TorrentSession, ShutdownEndsWaitsAndStreamsAndRefusesLaterCalls) {
    SessionDriver driver;
    test::TempDir dir;
    auto session = TorrentSession::start(SessionConfiguration::loopbackOnly());
    const TorrentID magnet = driver.run(
        session->addMagnet("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", dir.path().string()));
    auto stream = session->events();
    // Nothing can satisfy this wait, as the magnet has no source for its metadata, so it is still
    // pending when the shutdowns start.
    auto wait = driver.spawn(session->waitForMetadata(magnet, kWait));
    auto first = driver.spawn(session->shutdown());
    // Overlaps the first shutdown on purpose: both calls have to finish, not just the one that
    // does the work.
    auto second = driver.spawn(session->shutdown());
    driver.runUntil([&] { return second->done; });
    driver.runUntil([&] { return first->done && wait->done; });
    try {
        wait->get();
        ADD_FAILURE() << "the wait must end with the session";
    } catch (const TorrentError& error) {
        EXPECT_EQ(error.code(), Code::sessionClosed);
    }
    // Counts what is left in the stream, but the count is not checked: the point is that the loop
    // ends, which it would not do on a stream left open.
    auto tail = [](base::AsyncQueue<TorrentEvent>& s) -> asio::awaitable<int> {
        int count = 0;
        while (co_await s.next()) ++count;
        co_return count;
    };
    driver.run(tail(stream));  // ends
    EXPECT_EQ(failureOf(driver, session->status(magnet)), Code::sessionClosed);
    // With a piece to set, a closed session refuses the call. The two calls with empty lists have
    // nothing to do and succeed, and so does one more shutdown.
    EXPECT_EQ(failureOf(driver, session->setPieceDeadlines(magnet, {{PieceIndex{1}, 1ms}})), Code::sessionClosed);
    driver.run(session->setPieceDeadlines(magnet, {}));
    driver.run(session->clearPieceDeadlines(magnet, {}));
    driver.run(session->shutdown());
}

// A UDP port already taken makes the UDP listener fail; the TCP port still arrives.
TEST(TorrentSession, UdpListenFailureDoesNotEndTheTcpWait) {
    // The address starts zeroed, so bind is given port 0 and the system picks a free one;
    // getsockname then reads back which. The socket stays open until the end to keep that UDP port
    // taken.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    SessionConfiguration configuration = SessionConfiguration::loopbackOnly();
    // TCP and UDP number their ports separately, so this one number can be taken for UDP and still
    // be free for TCP.
    configuration.listenInterfaces = "127.0.0.1:" + std::to_string(port);
    SessionDriver driver;
    auto session = TorrentSession::start(configuration);
    auto stream = session->events();
    // Another process may take the TCP port of that number first; the library then moves on to the
    // next one, so only "a TCP port arrived, and is remembered" is certain.
    const int tcp = driver.run(session->tcpListenPort(kWait));
    EXPECT_GE(tcp, port);
    // The event that announced the port has passed by now, so a second call can answer only from
    // what was kept.
    EXPECT_EQ(driver.run(session->tcpListenPort(kWait)), tcp);  // remembered
    driver.run(session->shutdown());
    ::close(udp);
}

TEST(TorrentCreator, FailuresBecomeLibtorrentErrors) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    try {
        TorrentCreator::createTorrent(dir / "empty", 65536);
        ADD_FAILURE() << "an empty folder has nothing to hash";
    } catch (const TorrentError& error) {
        // Compares the whole error, text included, so the wording in the creator and here must
        // change together.
        EXPECT_EQ(error, TorrentError::libtorrent("nothing to add to the torrent"));
    }
    // 1 MiB at 65,536 bytes a piece makes sixteen pieces, the plain case that must work beside the
    // failing one.
    writeRandomFile(dir / "clip.bin", 1 << 20, 1);
    EXPECT_FALSE(TorrentCreator::createTorrent(dir / "clip.bin", 65536).empty());
    // Compares the first four characters, so any 2.0 release of the library passes and 2.1 does
    // not.
    EXPECT_EQ(TorrentSession::libraryVersion().substr(0, 4), "2.0.");
}

}  // namespace
}  // namespace pellora::torrent
