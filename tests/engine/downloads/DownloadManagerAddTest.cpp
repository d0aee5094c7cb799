// Adding managed downloads: new rows, duplicates, retries, the info hash of each source, seed
// goals from the release and the free-space guard.
#include <cmath>
#include <limits>

#include "base/Digest.hpp"
#include "engine/downloads/DownloadTestSupport.hpp"

namespace pellora::engine {
namespace {

using core::TorrentState;
using namespace test;

class DownloadManagerAdd : public DownloadManagerFixture {};

// Runs an add that is expected to fail and returns its error by value, so a test can compare the
// whole error, including the id or byte counts it carries. Other exception types pass through. If
// the add succeeds, the throw at the end fails the test instead of returning a made-up error.
template <class F>
DownloadManagerError addFailure(F&& add) {
    try {
        add();
    } catch (const DownloadManagerError& error) {
        return error;
    }
    throw std::runtime_error("the add did not fail");
}

TEST_F(DownloadManagerAdd, ANewDownloadIsStoredWithItsPayloadAndStartedByTheQueue) {
    auto manager = makeManager();
    await(manager->start());
    // Discards what start() asked of the engine, so the list compared below holds the calls of
    // this add alone.
    engine->takeCalls();
    const std::string hash = hashOf('a');
    auto wanted = request(hash);
    wanted.episodeIds = {base::Uuid::random()};
    wanted.uploadLimit = 5000;

    const core::Torrent stored = await(manager->add(wanted));

    EXPECT_EQ(stored.infoHash.hex(), hash);
    EXPECT_EQ(stored.name, "Quiet.Harbor.2024.1080p");
    EXPECT_EQ(stored.state, TorrentState::downloading);
    EXPECT_EQ(stored.savePath, (folder.path() / "downloads").string());
    // The save folder must really exist on disk, not just be named in the row.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "downloads"));
    EXPECT_EQ(stored.titleId, title);
    EXPECT_EQ(stored.episodeIds, wanted.episodeIds);
    EXPECT_TRUE(stored.keepAfterStream);
    EXPECT_EQ(stored.seedRatioGoal, 2.0);
    EXPECT_EQ(stored.seedTimeGoalMinutes, std::nullopt);
    EXPECT_EQ(stored.addedAt, start);
    // The payload is stored beside the row, and here it is the magnet link itself.
    EXPECT_EQ(await(torrents->payload(idOf(hash))), core::TorrentPayload::magnet(magnetOf(hash)));
    // The order is part of the check: the torrent is added, then resumed, then given its limits. A
    // download limit of 0 is sent even though this test sets only an upload limit.
    EXPECT_EQ(engine->takeCalls(), (std::vector<std::string>{"add magnet " + hash, "resume " + hash,
                                                             "downloadLimit 0 " + hash, "uploadLimit 5000 " + hash}));
    EXPECT_EQ(sleep->last(), true);
}

TEST_F(DownloadManagerAdd, ADuplicateIsRefusedUntilTheRowHasFailed) {
    auto manager = makeManager();
    await(manager->start());
    const std::string hash = hashOf('b');
    await(manager->add(request(hash)));
    // While the row is healthy, a second add of the same hash is refused, and the error names the
    // row that already holds it.
    EXPECT_EQ(addFailure([&] { await(manager->add(request(hash))); }),
              DownloadManagerError::alreadyManaged(idOf(hash)));

    // The torrent fails, ran before and has resume data; the user's folder was another one.
    deliver(torrent::events::Error{idOf(hash), "file too short"});
    EXPECT_EQ(row(hash).state, TorrentState::error);
    EXPECT_TRUE(openIssue(downloadIssue::downloadFailed, hash));
    // Opens a second kind of issue for the same torrent, so the retry has two to close.
    deliver(torrent::events::HashFailed{idOf(hash), torrent::PieceIndex{3}});
    const auto resume = fakeResumeData(hash);
    std::vector<std::byte> resumeBytes(resume.size());
    // std::byte has no implicit conversion from an integer, so the bytes are converted one by one.
    std::transform(resume.begin(), resume.end(), resumeBytes.begin(), [](std::uint8_t b) { return std::byte(b); });
    await(torrents->savePayload(idOf(hash), {core::TorrentPayload::Kind::resume, resumeBytes}));
    // Clears the earlier calls, so that front() below is the first call made by the retry.
    engine->takeCalls();

    // The retry names no size and a different folder. The row must keep its size of 1000 and its
    // first folder, where data may already lie, while the new grab id replaces the old one.
    auto retry = request(hash, std::nullopt);
    retry.savePath = folder.path() / "elsewhere";
    retry.grabId = base::Uuid::random();
    const core::Torrent again = await(manager->add(retry));

    EXPECT_EQ(again.state, TorrentState::downloading);
    EXPECT_EQ(again.savePath, (folder.path() / "downloads").string());
    EXPECT_EQ(again.size, 1000);
    EXPECT_EQ(again.grabId, retry.grabId);
    EXPECT_EQ(again.lastError, std::nullopt);
    EXPECT_EQ(await(torrents->payload(idOf(hash)))->kind, core::TorrentPayload::Kind::resume);
    // The saved resume data is used instead of the magnet in the new request, so progress made
    // earlier is not thrown away.
    EXPECT_EQ(engine->takeCalls().front(), "add resume " + hash);
    EXPECT_FALSE(openIssue(downloadIssue::downloadFailed, hash));
    EXPECT_FALSE(openIssue(downloadIssue::downloadHashFailed, hash));
}

TEST_F(DownloadManagerAdd, TheInfoHashComesFromTheSourceBeforeTheRelease) {
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
    const std::string lower = "0123456789abcdef0123456789abcdef01234567";
    // 32 base-32 characters name the same 20 bytes as 40 hexadecimal digits.
    const std::string base32 = "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH";
    const std::string base32Hex = "0123456789abcdef0123456789abcdef01234567";
    struct Case {
        std::string source;
        std::optional<std::string> releaseHash;
        std::optional<base::InfoHash> expected;
    };
    // Upper-case digits and base 32 are both read into the same form. The scheme and the parameter
    // name must be lower case, a hash one digit short is refused, and so is base 32 with a padding
    // sign. When the link's first topic is of another type, the release's hash is used if there is
    // one, and otherwise there is no result.
    const std::vector<Case> cases = {
        {"magnet:?xt=urn:btih:" + upper, std::nullopt, base::InfoHash::from(lower)},
        {"magnet:?xt=urn:btih:" + base32 + "&dn=x", std::nullopt, base::InfoHash::from(base32Hex)},
        // Only the first topic counts.
        {"magnet:?xt=urn:btmh:1220" + std::string(64, 'c') + "&xt=urn:btih:" + lower, std::nullopt, std::nullopt},
        {"magnet:?xt=urn:btmh:1220" + std::string(64, 'c') + "&xt=urn:btih:" + lower, std::string(40, 'D'),
         base::InfoHash::from(std::string(40, 'd'))},
        // The release's hash is not trusted over the link's.
        {"magnet:?xt=urn:btih:" + lower, std::string(40, 'e'), base::InfoHash::from(lower)},
        {"MAGNET:?xt=urn:btih:" + lower, std::nullopt, std::nullopt},
        {"magnet:?XT=urn:btih:" + lower, std::nullopt, std::nullopt},
        {"magnet:?xt=urn:btih:" + lower.substr(1), std::nullopt, std::nullopt},
        {"magnet:?xt=urn:btih:" + base32.substr(0, 31) + "=", std::nullopt, std::nullopt},
        {"not a link", std::string("garbage"), std::nullopt},
    };
    for (const auto& c : cases) {
        DownloadRequest wanted = request(lower);
        wanted.source = DownloadSource::magnet(c.source);
        // parse gives an empty optional for text that is no hash, so "garbage" ends up the same as
        // a release without one.
        wanted.release.infoHash = c.releaseHash ? base::InfoHash::parse(*c.releaseHash) : std::nullopt;
        EXPECT_EQ(DownloadManager::infoHash(wanted), c.expected) << c.source;
    }

    auto manager = makeManager();
    await(manager->start());
    DownloadRequest noLink = request(lower);
    // Picks the third row of the table by position, a link whose first topic gives no hash, so
    // inserting rows above it changes what is tested. Without a hash there is no key for a row,
    // and add must refuse.
    noLink.source = DownloadSource::magnet(cases[2].source);
    EXPECT_EQ(addFailure([&] { await(manager->add(noLink)); }), DownloadManagerError::noDownloadLink());
}

TEST_F(DownloadManagerAdd, ATorrentFileIsKeptUnderTheHashOfItsInfoBytesAsStored) {
    // "pieces" before "name": not the canonical order, which a re-encoding would restore.
    const std::string info = "d6:lengthi5e6:pieces20:" + std::string(20, 'p') + "4:name5:a.mkv12:piece lengthi16384ee";
    const std::string file = "d8:announce9:http://x/4:info" + info + "e";
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    const std::vector<std::uint8_t> infoBytes(info.begin(), info.end());
    const std::string expected = base::lowerHex(base::sha1(infoBytes));

    auto manager = makeManager();
    await(manager->start());
    // The request and its release both name another hash, which must lose to the one computed from
    // the file.
    DownloadRequest wanted = request(hashOf('f'));
    wanted.source = DownloadSource::torrentFile(bytes);
    wanted.release.infoHash = base::InfoHash::from(hashOf('f'));
    const core::Torrent stored = await(manager->add(wanted));
    EXPECT_EQ(stored.infoHash.hex(), expected);
    EXPECT_EQ(await(torrents->payload(idOf(expected)))->kind, core::TorrentPayload::Kind::file);

    // Three ways to have no usable info: a list at the top instead of a dictionary, a dictionary
    // without the info key, and an info dictionary cut off before its closing e.
    for (const std::string& broken :
         {std::string("l4:infoe"), std::string("d4:name1:ae"), "d4:info" + info.substr(0, info.size() - 1)}) {
        wanted.source = DownloadSource::torrentFile({broken.begin(), broken.end()});
        // Without a release hash, the broken file is the one place left to take a hash from.
        wanted.release.infoHash = std::nullopt;
        EXPECT_EQ(addFailure([&] { await(manager->add(wanted)); }), DownloadManagerError::noDownloadLink()) << broken;
    }
}

TEST_F(DownloadManagerAdd, SeedGoalsComeFromTheRequestTheReleaseOrTheConfiguration) {
    auto manager = makeManager();
    await(manager->start());
    // The first three fields go into the request and its release; the last two are the goals
    // expected in the stored row.
    struct Case {
        std::optional<double> requestRatio;
        std::optional<double> releaseRatio;
        std::optional<double> releaseSeconds;
        std::optional<double> ratio;
        std::optional<std::int64_t> minutes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Seconds become minutes rounded up: 3601 gives 61, and 3600 gives exactly 60. A ratio in the
    // request beats the release's, and 2.0 applies when neither is usable. NaN, negative values
    // and an infinite time are ignored, while huge finite values are capped, at a ratio of 1000
    // and at 5270400 minutes, which is 3660 days.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, 3601, 2.0, 61},
        {std::nullopt, std::nullopt, 3600, 2.0, 60},
        {1.5, 0.5, std::nullopt, 1.5, std::nullopt},
        {std::nullopt, 0.5, std::nullopt, 0.5, std::nullopt},
        // An indexer's nonsense is ignored, or held to a sane bound.
        {std::nullopt, nan, nan, 2.0, std::nullopt},
        {std::nullopt, -1.0, -60, 2.0, std::nullopt},
        {std::nullopt, 1e300, infinity, 1000.0, std::nullopt},
        {std::nullopt, std::nullopt, 1e300, 2.0, 5270400},
    };
    // One hexadecimal digit for each of the eight cases, so every add has its own hash and none is
    // refused as a duplicate. A ninth case needs another digit.
    const std::string letters = "abcdef01";
    std::size_t next = 0;
    for (const auto& c : cases) {
        DownloadRequest wanted = request(hashOf(letters[next++]));
        wanted.seedRatioGoal = c.requestRatio;
        wanted.release.minimumRatio = c.releaseRatio;
        wanted.release.minimumSeedTime = c.releaseSeconds;
        const core::Torrent stored = await(manager->add(wanted));
        EXPECT_EQ(stored.seedRatioGoal, c.ratio) << stored.infoHash;
        EXPECT_EQ(stored.seedTimeGoalMinutes, c.minutes) << stored.infoHash;
    }
}

TEST_F(DownloadManagerAdd, TheFreeSpaceGuardNeedsTheSizeAndTheReserve) {
    DownloadManagerConfiguration configuration;
    configuration.reservedFreeSpaceBytes = 100;
    auto manager = makeManager(configuration);
    await(manager->start());
    struct Case {
        std::optional<std::int64_t> size;
        std::optional<std::int64_t> free;
        std::optional<DownloadManagerError> failure;
    };
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // A size of 1000 and the reserve of 100 need 1100 bytes: exactly that passes, and one byte
    // less fails. An unknown or negative size, or unknown free space, leaves nothing to compare,
    // so the add goes ahead. In the last case size plus reserve would overflow; the need is held
    // at the largest value, and the add is refused even though the free space equals it.
    const std::vector<Case> cases = {
        {1000, 1100, std::nullopt},
        {1000, 1099, DownloadManagerError::insufficientSpace(1100, 1099)},
        {std::nullopt, 0, std::nullopt},
        {-5, 0, std::nullopt},
        {1000, std::nullopt, std::nullopt},
        {largest - 10, largest, DownloadManagerError::insufficientSpace(largest, largest)},
    };
    // Six cases use the letters a to f, which keeps each hash valid and distinct.
    char letter = 'a';
    for (const auto& c : cases) {
        setFreeBytes(c.free);
        DownloadRequest wanted = request(hashOf(letter++), c.size);
        if (c.failure) {
            EXPECT_EQ(addFailure([&] { await(manager->add(wanted)); }), *c.failure);
            // The issue is filed under the title, not the hash, so the cases share one issue.
            const auto issue = openIssue(downloadIssue::diskSpaceLow, title.upperText());
            ASSERT_TRUE(issue);
            EXPECT_EQ(issue->message, "Not enough free space for Quiet.Harbor.2024.1080p. Need " +
                                          std::to_string(c.failure->required()) + " bytes, have " +
                                          std::to_string(c.failure->available()) + ".");
            // A refused add must leave no row. The letter has already moved on, so letter - 1
            // names the hash of this case.
            EXPECT_FALSE(
                await(torrents->torrent(wanted.release.infoHash.value_or(base::InfoHash::from(hashOf(letter - 1))))));
        } else {
            EXPECT_NO_THROW(await(manager->add(wanted)));
            // The case before an accepted one may have opened the issue, as the 1099 case does, so
            // this also checks that a successful add closes it.
            EXPECT_FALSE(openIssue(downloadIssue::diskSpaceLow, title.upperText()));
        }
    }
}

TEST(DownloadManagerConfigurationTest, FloorsAreApplied) {
    // Values below a floor are raised to it: active downloads to at least 1, so the queue can
    // always run something, and seeds and reserve to at least 0.
    const auto configuration = DownloadManagerConfiguration::make(
        {.maximumActiveDownloads = 0, .maximumActiveSeeds = -3, .reservedFreeSpaceBytes = -1});
    EXPECT_EQ(configuration.maximumActiveDownloads, 1);
    EXPECT_EQ(configuration.maximumActiveSeeds, 0);
    EXPECT_EQ(configuration.reservedFreeSpaceBytes, 0);
}

}  // namespace
}  // namespace pellora::engine
