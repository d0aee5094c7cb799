/*
 * Starts the demo swarm in a temporary folder and checks the chain it builds: clips are encoded or
 * copied, laid out as seed files, turned into torrents that a loopback session seeds, and listed
 * by a local Torznab server. The fixture keeps one folder for the length of a test, so a later
 * start finds the clips and seed of an earlier one. File stamps and info hashes tell reused
 * results from rebuilt ones, and a separate client session proves that a magnet really delivers
 * its file. Other tests cover substitute clips, refused options and application preferences. A
 * swarm is stopped before the next one starts on the same folder.
 */
#include "engine/demo/DemoSwarm.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Digest.hpp"
#include "base/Files.hpp"
#include "base/Preferences.hpp"
#include "base/XdgFolders.hpp"
#include "base/async/Race.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "engine/demo/SampleVideoGenerator.hpp"
#include "engine/demo/TorznabFixtureServer.hpp"
#include "engine/import/ImportTypes.hpp"
#include "support/DemoTestSupport.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;

// Small enough to encode quickly. The episode length is deliberately not whole: 1.5 seconds
// appears as "1s" in the clip names, because the fraction is dropped.
DemoSwarm::Options smallOptions() {
    return DemoSwarm::Options{.episodeSeconds = 1.5,
                              .movieSeconds = 2,
                              .width = 160,
                              .height = 90,
                              .includeDeadRelease = false,
                              .clipSource = DemoSwarm::GenerateClips{},
                              .searchLatency = 0,
                              .framesPerSecond = 10};
}

// Size, frame rate and whole seconds in these names must follow smallOptions(). The order counts
// as well: tests use the index to pick a clip and to work out which variant it holds.
const std::vector<std::string> kClipNames = {"e1-160x90@10-1s.mp4", "e2-160x90@10-1s.mp4", "e3-160x90@10-1s.mp4",
                                             "reel-160x90@10-2s.mp4"};

// What identifies one version of a file on disk.
struct FileStamp {
    // A file that is replaced rather than rewritten normally gets another inode, so a fresh copy
    // can be noticed even when its size is the same.
    ino_t inode = 0;
    // Nanoseconds since the epoch.
    std::int64_t modified = 0;
    std::int64_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A file that cannot be examined gives the all-zero stamp. A check for a size above 0 therefore
// also checks that the file exists.
FileStamp stampOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005.
    return {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec, info.st_size};
}

std::vector<FileStamp> clipStamps(const fs::path& clips) {
    std::vector<FileStamp> stamps;
    for (const auto& name : kClipNames) stamps.push_back(stampOf(clips / name));
    return stamps;
}

// m_dir outlives each swarm started in a test, which is what makes warm starts and repairs
// observable. The swarm is not stopped by the fixture, so a test calls stop() itself.
class DemoSwarmTest : public ::testing::Test {
protected:
    std::shared_ptr<DemoSwarm> start(DemoSwarm::Options options = smallOptions()) {
        return m_pool.await(DemoSwarm::start(m_pool.executor(), m_dir.path(), std::move(options)));
    }
    void stop(const std::shared_ptr<DemoSwarm>& swarm) { m_pool.await(swarm->stop()); }

    // A started swarm seeds every torrent at once: a peer turned away while a torrent is checked
    // would wait a minute to be let in.
    void expectSeeding(const DemoSwarm& swarm) {
        // Covers the pack, the three episodes and the film. Index 5, when present, is the dead
        // release, which has nothing to seed.
        for (std::size_t n = 0; n < 5; ++n) {
            EXPECT_EQ(m_pool.await(swarm.seedStatus(swarm.releases()[n])).state, torrent::TorrentState::seeding)
                << swarm.releases()[n].title;
        }
    }

    // The query goes into the request line as it is, so it must already be percent-encoded. The
    // result is the raw answer, HTTP head included, which is why callers search it or compare its
    // end.
    std::string search(const DemoSwarm& swarm, const std::string& query) {
        const auto port = swarm.torznabURL().portNumber().value_or(0);
        return test::exchange(port, "GET /api?" + query + "&apikey=" + swarm.apiKey() + " HTTP/1.1\r\n\r\n");
    }

    // Downloads a release from its magnet with a loopback client session of its own.
    std::string download(const DemoRelease& release, const fs::path& into) {
        auto client = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
        // The coroutine reads its captures through this lambda object, so the lambda is a named
        // local that stays alive until m_pool.await() below has returned.
        auto run = [&]() -> asio::awaitable<void> {
            // Subscribed before the magnet is added, so a download that finishes quickly cannot
            // slip by before anyone listens.
            auto events = client->events();
            const auto id = co_await client->addMagnet(release.magnet, into.string());
            base::SteadyClock clock;
            auto finished = [&]() -> asio::awaitable<void> {
                for (;;) {
                    // An empty event means the stream is over. Throwing here reports that at once
                    // instead of leaving it to the timeout.
                    const auto event = co_await events.next();
                    if (!event) throw std::runtime_error("the client session ended");
                    if (const auto* done = std::get_if<torrent::events::Finished>(&*event); done && done->torrent == id)
                        co_return;
                }
            };
            // Bounds the wait, so a client that never reaches the seeder fails the test after 60
            // seconds rather than hanging it.
            co_await base::withTimeout(clock, std::chrono::seconds(60), finished(),
                                       std::make_exception_ptr(std::runtime_error("the download did not finish")));
            co_await client->shutdown();
        };
        m_pool.await(run());
        // Expects a torrent of a single file named after the release. The season pack is a folder
        // of files and cannot be fetched with this helper.
        return base::readFile(into / (release.title + ".mp4"));
    }

    test::Pool m_pool;
    pellora::test::TempDir m_dir;
};

TEST_F(DemoSwarmTest, SeedsFiveTorrentsAndListsThemWithMagnetsToTheSeeder) {
    auto options = smallOptions();
    options.includeDeadRelease = true;
    // A default-constructed id stands for no thread. If it is still unchanged after the start, the
    // makeSession hook was never called.
    std::thread::id sessionMadeOn;
    options.makeSession = [&sessionMadeOn](const torrent::SessionConfiguration& configuration) {
        sessionMadeOn = std::this_thread::get_id();
        return torrent::TorrentSession::start(configuration);
    };
    // Its own steps run on this thread, as the application's start runs them on the main thread;
    // the seeding session's blocking start does not.
    const auto swarm = test::runToEnd(DemoSwarm::start(m_pool.executor(), m_dir.path(), options));
    EXPECT_NE(sessionMadeOn, std::thread::id());
    EXPECT_NE(sessionMadeOn, std::this_thread::get_id());
    expectSeeding(*swarm);

    // The order is relied on by index below: 0 is the pack, 1 to 3 are the episodes, 4 is the film
    // and 5 is the dead release.
    EXPECT_EQ(
        swarm->releaseTitles(),
        (std::vector<std::string>{
            "Pellora.Test.Pattern.S01.720p.WEB-DL.H264-DEMO", "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO",
            "Pellora.Test.Pattern.S01E02.720p.WEB-DL.H264-DEMO", "Pellora.Test.Pattern.S01E03.720p.WEB-DL.H264-DEMO",
            "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO", "Pellora.Test.Pattern.S01E01.1080p.WEB-DL.H264-DEAD"}));
    const auto url = swarm->torznabURL().toString();
    EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
    EXPECT_TRUE(url.ends_with("/api")) << url;
    // The indexer's HTTP server and the BitTorrent seeder listen on separate ports.
    EXPECT_NE(swarm->torznabURL().portNumber(), swarm->seederPort());

    const auto& releases = swarm->releases();
    ASSERT_EQ(releases.size(), 6u);
    // x.pe names a peer inside the magnet itself, so a client can reach the seeder without a
    // tracker.
    const std::string peerHint = "&x.pe=127.0.0.1:" + std::to_string(swarm->seederPort());
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& r = releases[i];
        EXPECT_EQ(r.infoHash.hex().size(), 40u);
        // The guid takes the first 12 of the 40 hex digits, so it changes whenever the torrent's
        // content does.
        EXPECT_EQ(r.guid, "demo-" + r.infoHash.hex().substr(0, 12));
        EXPECT_EQ(r.magnet, "magnet:?xt=urn:btih:" + r.infoHash.hex() + "&dn=" + r.title + peerHint);
    }
    EXPECT_NE(releases[0].infoHash, releases[1].infoHash);
    const auto episodeSize = static_cast<std::int64_t>(fs::file_size(swarm->episodeFiles()[0]));
    EXPECT_EQ(releases[1].size, episodeSize);
    EXPECT_EQ(releases[0].size, static_cast<std::int64_t>(fs::file_size(swarm->episodeFiles()[0]) +
                                                          fs::file_size(swarm->episodeFiles()[1]) +
                                                          fs::file_size(swarm->episodeFiles()[2])));
    EXPECT_EQ(releases[0].seeders, 40);
    EXPECT_EQ(releases[2].seeders, 25);
    EXPECT_EQ(releases[4].seeders, 30);
    EXPECT_EQ(releases[4].kind, DemoRelease::Kind::movie);
    EXPECT_EQ(releases[0].season, 1);
    EXPECT_EQ(releases[0].episode, std::nullopt);
    EXPECT_EQ(releases[3].episode, 3);
    const auto& dead = releases[5];
    EXPECT_EQ(dead.infoHash.hex(), "d3add3add3add3add3add3add3add3add3add3ad");
    EXPECT_EQ(dead.guid, "demo-dead");
    // Unlike the others, this magnet has no peer hint, so it leads a client to no seeder even
    // though the listing claims 300.
    EXPECT_EQ(dead.magnet, "magnet:?xt=urn:btih:" + dead.infoHash.hex() + "&dn=" + dead.title);
    EXPECT_EQ(dead.seeders, 300);

    EXPECT_EQ(swarm->episodeFiles()[1], m_dir / "seed/single/Pellora.Test.Pattern.S01E02.720p.WEB-DL.H264-DEMO.mp4");
    EXPECT_EQ(swarm->movieFile(), m_dir / "seed/movie/Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO.mp4");
    // The pack holds its own copies of the episodes. releases[2] is episode 2 and so is
    // episodeFiles()[1], because the release list starts with the pack.
    EXPECT_EQ(base::readFile(m_dir / "seed/pack" / (releases[0].title) / (releases[2].title + ".mp4")),
              base::readFile(swarm->episodeFiles()[1]));

    const std::string feed = search(*swarm, "t=tvsearch&q=Pellora%20Test%20Pattern%20S01E02");
    EXPECT_NE(feed.find("total=\"1\""), std::string::npos);
    // Inside the XML feed the ampersand of the magnet is escaped, so the hint has to be looked for
    // as "&amp;x.pe".
    EXPECT_NE(feed.find("&amp;x.pe=127.0.0.1:" + std::to_string(swarm->seederPort()) + "</link>"), std::string::npos);
    // Recorded decoded, with q before t although t was sent first, and without the API key.
    EXPECT_EQ(swarm->indexerRequests(), std::vector<std::string>{"q=Pellora Test Pattern S01E02&t=tvsearch"});

    // A client that knows nothing but the magnet gets the film from the seeder.
    EXPECT_EQ(download(releases[4], m_dir / "client"), base::readFile(swarm->movieFile()));

    // Read while the swarm is still running, for the connection attempt after it has stopped.
    const auto indexerPort = swarm->torznabURL().portNumber().value_or(0);
    stop(swarm);
    // A second stop must complete quietly as well.
    stop(swarm);
    EXPECT_FALSE(test::connects(indexerPort));
}

// The three single episodes followed by the film, so index 0 is episode 1. The copies inside the
// pack are not stamped.
std::vector<FileStamp> seedStamps(const DemoSwarm& swarm) {
    std::vector<FileStamp> stamps;
    for (const auto& file : swarm.episodeFiles()) stamps.push_back(stampOf(file));
    stamps.push_back(stampOf(swarm.movieFile()));
    return stamps;
}

std::vector<base::InfoHash> hashesOf(const DemoSwarm& swarm) {
    std::vector<base::InfoHash> hashes;
    for (const auto& release : swarm.releases()) hashes.push_back(release.infoHash);
    return hashes;
}

// One long sequence over a single folder: each stage starts from what the previous one left, so
// the stages cannot be reordered. `first` and `hashes` from the cold start remain the reference
// for later stages.
TEST_F(DemoSwarmTest, AWarmStartEncodesNothingAndReusesTheSeedUntilSomethingInItChanges) {
    const auto cold = start();
    const auto seeded = seedStamps(*cold);
    const auto hashes = hashesOf(*cold);
    stop(cold);
    const auto clips = m_dir / "clips";
    const auto first = clipStamps(clips);
    for (const auto& stamp : first) EXPECT_GT(stamp.size, 0);

    // Nothing changed: the same copies (same inodes and times) and the same torrents, still seeded.
    const auto warm = start();
    EXPECT_EQ(clipStamps(clips), first);
    EXPECT_EQ(seedStamps(*warm), seeded);
    EXPECT_EQ(hashesOf(*warm), hashes);
    EXPECT_EQ(download(warm->releases()[4], m_dir / "client"), base::readFile(warm->movieFile()));
    stop(warm);

    // A stray file in the seed folder would be in the pack's torrent: the seed is laid out again.
    std::ofstream(m_dir / "seed/pack" / DemoSwarm::packTitle() / "stale-marker") << "old";
    const auto rebuilt = start();
    EXPECT_FALSE(fs::exists(m_dir / "seed/pack" / DemoSwarm::packTitle() / "stale-marker"));
    // The stray file lay in the pack, yet the copy of episode 1 outside it is new too: the seed is
    // replaced as a whole, not patched. The hashes stay equal because names and contents are the
    // same as before.
    EXPECT_NE(seedStamps(*rebuilt)[0], seeded[0]);
    EXPECT_EQ(hashesOf(*rebuilt), hashes);
    // The rebuild changed the stamps, so the next stage needs this newer reference; comparing with
    // `seeded` would pass without any new layout.
    const auto relaid = seedStamps(*rebuilt);
    stop(rebuilt);
    // So is a seed whose manifest went missing.
    fs::remove(m_dir / "seed.manifest");
    const auto unrecorded = start();
    EXPECT_NE(seedStamps(*unrecorded)[0], relaid[0]);
    stop(unrecorded);

    // An empty clip is made again, and so is a truncated one; the sound ones stay.
    fs::resize_file(clips / kClipNames[1], 0);
    fs::resize_file(clips / kClipNames[2], 10);
    const auto regenerated = start();
    // Index 1 was emptied and index 2 cut to 10 bytes, so both must have grown. Indexes 0 and 3
    // were not touched and must keep their inode and time.
    const auto after = clipStamps(clips);
    EXPECT_GT(after[1].size, 0);
    EXPECT_EQ(after[0], first[0]);
    EXPECT_GT(after[2].size, 10);
    EXPECT_EQ(after[3], first[3]);
    stop(regenerated);

    // Other options name other clips, and the seed and its torrents are made of those; the old clips
    // stay.
    auto other = smallOptions();
    // The frame rate is part of the clip name, so 12 instead of 10 leads to "@12" files beside the
    // "@10" ones.
    other.framesPerSecond = 12;
    const auto changed = start(other);
    EXPECT_NE(hashesOf(*changed), hashes);
    stop(changed);
    EXPECT_GT(stampOf(clips / "e1-160x90@12-1s.mp4").size, 0);
    EXPECT_GT(stampOf(clips / "reel-160x90@12-2s.mp4").size, 0);
    EXPECT_EQ(clipStamps(clips)[0], first[0]);
}

// Overwrites one byte in the middle of `file`, then gives it back its modification time: its size,
// times and inode say nothing changed.
void damageInPlace(const fs::path& file) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        // Opened for reading and writing without truncation, which keeps inode and size. The inner
        // block closes the stream before the times are put back; a write flushed later would set a
        // new modification time.
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        stream.seekg(before.st_size / 2);
        const char byte = static_cast<char>(stream.get());
        // get() moved the position on by one, so it must return to the same byte. A file stream
        // also needs a seek between a read and a following write.
        stream.seekp(before.st_size / 2);
        // XOR with a nonzero value changes the byte whatever it was: 0x00 becomes 0x5A, and 0x5A
        // becomes 0x00.
        stream.put(static_cast<char>(byte ^ 0x5A));
    }
    // utimensat() expects the access time first and the modification time second.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // Checks the helper itself: if the stamp differed, the tests would no longer show that damage
    // is found by content.
    EXPECT_EQ(stampOf(file), (FileStamp{before.st_ino, before.st_mtim.tv_sec * 1000000000LL + before.st_mtim.tv_nsec,
                                        before.st_size}));
}

// With identical stamps only the content can give the damage away. The first half damages a seed
// copy whose clip is sound, the second a clip that the seed is made from.
TEST_F(DemoSwarmTest, ADamagedClipOrSeedCopyIsMadeAgainThoughItsSizeTimesAndInodeStayed) {
    const auto cold = start();
    const auto film = base::readFile(cold->movieFile());
    const auto hashes = hashesOf(*cold);
    stop(cold);

    // A seed copy: laid out again from its sound clip, so the film is seeded whole.
    damageInPlace(m_dir / "seed/movie" / (DemoSwarm::movieTitle() + ".mp4"));
    const auto copy = start();
    expectSeeding(*copy);
    EXPECT_EQ(base::readFile(copy->movieFile()), film);
    EXPECT_EQ(hashesOf(*copy), hashes);
    EXPECT_EQ(download(copy->releases()[4], m_dir / "client"), film);
    stop(copy);

    // A clip: made again, and the seed with it.
    const auto clip = m_dir / "clips" / kClipNames[0];
    damageInPlace(clip);
    const auto damaged = base::readFile(clip);
    const auto remade = start();
    const auto made = base::readFile(clip);
    // Compared with the damaged bytes, not with the first encoding, so the test does not demand
    // that encoding twice gives identical files.
    EXPECT_NE(made, damaged);
    // The digest file next to the clip holds the SHA-256 in hex and a newline. It must describe
    // the new clip, or the next start would compare against an outdated digest.
    EXPECT_EQ(base::fileSha256Hex(clip).value_or("") + "\n", base::readFile(fs::path(clip).concat(".sha256")));
    // Only the beginning is compared, since a seed file may carry padding after the clip's own
    // bytes.
    EXPECT_EQ(base::readFile(remade->episodeFiles()[0]).substr(0, made.size()), made);
    stop(remade);
}

// Each clip is the source file with one MP4 "free" box appended, which players skip. The box
// differs in length and content per clip, so four different files come from one source.
TEST_F(DemoSwarmTest, TakesEveryClipFromOneFileAsDistinctVariants) {
    const auto source = m_dir / "source.mp4";
    std::ofstream(source, std::ios::binary) << "not really a movie";
    auto options = smallOptions();
    options.clipSource = DemoSwarm::ClipFile{source};
    stop(start(options));

    const std::string original = base::readFile(source);
    for (std::size_t d = 0; d < 4; ++d) {
        const std::string clip = base::readFile(m_dir / "clips" / kClipNames[d]);
        const std::size_t payload = (d + 1) * 4096;
        // The source has 18 bytes, so clip 0 has 18 + 4096 + 8 = 4122 and clip 3 has 18 + 16384 +
        // 8 = 16410. The 8 bytes are the box header: four for the size, four for the type.
        ASSERT_EQ(clip.size(), original.size() + payload + 8) << d;
        EXPECT_EQ(clip.substr(0, original.size()), original);
        const auto box = clip.substr(original.size());
        // The size field is big-endian and counts its own header. char may be signed, so each byte
        // is converted first to keep a value above 127 from turning negative.
        const std::uint32_t size = (static_cast<unsigned char>(box[0]) << 24) |
                                   (static_cast<unsigned char>(box[1]) << 16) |
                                   (static_cast<unsigned char>(box[2]) << 8) | static_cast<unsigned char>(box[3]);
        EXPECT_EQ(size, payload + 8);
        EXPECT_EQ(box.substr(4, 4), "free");
        // Payload byte i holds (7d + 31i) mod 256 and starts after the 8-byte header. For i = 5
        // that gives 155 in clip 0 and 162 in clip 1.
        EXPECT_EQ(static_cast<unsigned char>(box[8 + 5]), (7 * d + 31 * 5) % 256);
        EXPECT_EQ(static_cast<unsigned char>(box.back()), (7 * d + 31 * (payload - 1)) % 256);
    }
}

TEST_F(DemoSwarmTest, FallsBackToVariantsOfTheFallbackClipWhenGenerationFails) {
    // Episodes too short for a single frame cannot be encoded; the film still can.
    auto options = smallOptions();
    // At 10 frames per second, 0.05 seconds is half a frame.
    options.episodeSeconds = 0.05;
    try {
        start(options);
        ADD_FAILURE() << "started without clips";
    } catch (const SampleVideoGenerator::GeneratorError& error) {
        EXPECT_EQ(error.kind(), SampleVideoGenerator::GeneratorError::Kind::writerFailed);
    }
    EXPECT_GT(stampOf(m_dir / "clips/reel-160x90@10-2s.mp4").size, 0);  // its child ran to the end
    // Clips come before the seed, so a failed start leaves no seed folder behind.
    EXPECT_FALSE(fs::exists(m_dir / "seed"));

    const auto fallback = m_dir / "fallback.mp4";
    std::ofstream(fallback, std::ios::binary) << "fallback clip";
    options.clipSource = DemoSwarm::GenerateClips{fallback};
    const auto swarm = start(options);
    // The length 0.05 is cut to "0s" in the name, and 13 is the length of the fallback text.
    EXPECT_EQ(base::readFile(m_dir / "clips/e1-160x90@10-0s.mp4").substr(0, 13), "fallback clip");
    // The film is the fourth variant, padded past what a minute of 720p must weigh (4 MB).
    const std::string film = base::readFile(swarm->movieFile());
    // Equality requires the reel clip to be exactly 13 + 16384 + 8 = 16405 bytes. So it is now the
    // fallback variant and no longer the film that the failed start had encoded.
    EXPECT_EQ(film.substr(0, 13u + 4u * 4096u + 8u), base::readFile(m_dir / "clips/reel-160x90@10-2s.mp4"));
    EXPECT_GT(film.size(), 4u * 1048576u);
    // The padding is a second box right behind the clip. Its type follows the four size bytes, at
    // offset 16405 + 4.
    EXPECT_EQ(film.substr(13u + 4u * 4096u + 8u + 4u, 4u), "free");
    stop(swarm);
}

TEST_F(DemoSwarmTest, RefusesInvalidOptionsBeforeAnyWork) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<DemoSwarm::Options> invalid;
    // NaN fails every ordered comparison, so a plain "less than zero" test would let it through.
    // 1e19 is finite but above the largest 64-bit signed integer, about 9.22e18.
    for (const double seconds : {nan, inf, -1.0, 1e19}) {
        auto episode = smallOptions();
        episode.episodeSeconds = seconds;
        invalid.push_back(episode);
        auto movie = smallOptions();
        movie.movieSeconds = seconds;
        invalid.push_back(movie);
    }
    // A zero width, an odd width, a negative height and an odd height, each paired with a valid
    // other side so that one fault alone must be enough.
    for (const auto& [width, height] : {std::pair{0, 90}, std::pair{161, 90}, std::pair{160, -2}, std::pair{160, 91}}) {
        auto size = smallOptions();
        size.width = width;
        size.height = height;
        invalid.push_back(size);
    }
    auto rate = smallOptions();
    rate.framesPerSecond = 0;
    invalid.push_back(rate);
    auto key = smallOptions();
    key.apiKey.clear();
    invalid.push_back(key);

    // Nothing else creates this folder. If it is still missing at the end, all 14 option sets were
    // refused before anything was written.
    const auto directory = m_dir / "never";
    for (const auto& options : invalid) {
        try {
            m_pool.await(DemoSwarm::start(m_pool.executor(), directory, options));
            ADD_FAILURE() << "started with " << options.episodeSeconds << " " << options.movieSeconds << " "
                          << options.width << "x" << options.height << "@" << options.framesPerSecond;
        } catch (const DemoSwarmError& error) {
            EXPECT_EQ(error.kind(), DemoSwarmError::Kind::invalidOptions);
        }
    }
    EXPECT_FALSE(fs::exists(directory));
}

TEST(DemoSwarmOptions, FollowTheApplicationPreferences) {
    const pellora::test::TempDir dir;
    // The override applies beyond this object, so it is cleared again right after the one check
    // that needs it.
    base::overrideXdgFolders(base::XdgFolders::under(dir.path()));
    EXPECT_EQ(DemoSwarm::defaultDirectory(), base::XdgFolders::under(dir.path()).cacheHome / "Pellora/DemoSwarm/swarm");
    base::overrideXdgFolders(std::nullopt);

    const auto fallback = std::optional<fs::path>("/opt/demo-clip.mp4");
    // No such file is written here, so every value read below is a default.
    const base::Preferences defaults(dir / "none.json");
    const auto standard = DemoSwarm::Options::forApplication(defaults, fallback);
    EXPECT_EQ(standard.episodeSeconds, 20);
    EXPECT_EQ(standard.movieSeconds, 25);
    EXPECT_EQ(standard.width, 1280);
    EXPECT_EQ(standard.height, 720);
    EXPECT_EQ(standard.framesPerSecond, 24);
    EXPECT_FALSE(standard.includeDeadRelease);
    EXPECT_EQ(standard.searchLatency, 1.5);
    EXPECT_EQ(standard.apiKey, "pellora-demo-key");
    ASSERT_TRUE(std::holds_alternative<DemoSwarm::GenerateClips>(standard.clipSource));
    EXPECT_EQ(std::get<DemoSwarm::GenerateClips>(standard.clipSource).fallback, fallback);
    // What the demo streams is imported into its library; a real library keeps refusing short files.
    EXPECT_LT(ImportCoordinatorConfiguration::demo().minimumDurationSeconds,
              std::min(standard.episodeSeconds, standard.movieSeconds));
    EXPECT_EQ(ImportCoordinatorConfiguration::standard().minimumDurationSeconds, 30);

    // Arguments come as a name with a leading dash followed by its value, and they take effect
    // without a preferences file.
    const base::Preferences set(dir / "none.json", {"-demoEpisodeSeconds", "8.5", "-demoApiKey", "my-own-demo-key"});
    const auto shortClips = DemoSwarm::Options::forApplication(set, std::nullopt);
    EXPECT_EQ(shortClips.episodeSeconds, 8.5);
    EXPECT_EQ(shortClips.movieSeconds, 25);
    // With the episode length given, the picture drops to 640x360 and the rate to 10, while the
    // film keeps its 25 seconds.
    EXPECT_EQ(shortClips.width, 640);
    EXPECT_EQ(shortClips.height, 360);
    EXPECT_EQ(shortClips.framesPerSecond, 10);
    EXPECT_EQ(shortClips.apiKey, "my-own-demo-key");
}

TEST_F(DemoSwarmTest, NamesClipsBySizeRateAndWholeSecondsWhileTitlesStay720p) {
    const base::Preferences preferences(m_dir / "prefs.json",
                                        {"-demoEpisodeSeconds", "8.5", "-demoApiKey", "other-key"});
    auto options = DemoSwarm::Options::forApplication(preferences, std::nullopt);
    const auto source = m_dir / "source.mp4";
    std::ofstream(source, std::ios::binary) << "clip";
    // Clips copied from a file need no encoding, so the 25-second film costs nothing here; only
    // the names depend on the options.
    options.clipSource = DemoSwarm::ClipFile{source};
    options.searchLatency = 0;
    const auto swarm = start(options);
    // 8.5 seconds becomes "8s". The size in the name is the real option, whereas the release
    // titles checked below say 720p regardless.
    for (const auto* name : {"e1-640x360@10-8s.mp4", "e3-640x360@10-8s.mp4", "reel-640x360@10-25s.mp4"}) {
        EXPECT_TRUE(fs::exists(m_dir / "clips" / name)) << name;
    }
    EXPECT_EQ(swarm->releaseTitles()[1], "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO");
    EXPECT_EQ(swarm->apiKey(), "other-key");
    EXPECT_TRUE(search(*swarm, "t=caps").ends_with(TorznabFixtureServer::capabilitiesDocument()));

    // The installed indexer points at this swarm and carries the key in force.
    core::InMemorySecretStore secrets;
    const auto database = core::AppDatabase::inMemory();
    m_pool.await(swarm->install(database, secrets));
    EXPECT_EQ(secrets.get("indexer.70656c6c-d3ad-4000-8000-000000000001.apikey"), "other-key");
    const auto indexer =
        m_pool.await(core::SqlIndexerRepository(database, std::make_shared<core::InMemorySecretStore>())
                         .indexer(DemoLibrary::indexerID()));
    ASSERT_TRUE(indexer);
    // The swarm's port is known only once it runs, so the stored URL has to come from this running
    // swarm.
    EXPECT_EQ(indexer->baseURL, swarm->torznabURL().toString());
    stop(swarm);
}

}  // namespace
}  // namespace pellora::engine
