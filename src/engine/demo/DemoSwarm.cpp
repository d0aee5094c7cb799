#include "engine/demo/DemoSwarm.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "base/Digest.hpp"
#include "base/Files.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/XdgFolders.hpp"
#include "base/async/Race.hpp"
#include "base/async/TaskGroup.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/release/QualityTier.hpp"
#include "core/release/ReleaseParser.hpp"
#include "engine/demo/SampleVideoGenerator.hpp"
#include "engine/demo/TorznabFixtureServer.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;

constexpr int kClipBitsPerSecond = 2500000;
// The runtime, in minutes, the demo catalogue's metadata gives the film and each episode.
constexpr std::int64_t kCatalogueRuntimeMinutes = 1;
constexpr int kVariantCount = 4;
constexpr auto kListenTimeout = std::chrono::seconds(10);
constexpr auto kCheckTimeout = std::chrono::seconds(120);
constexpr const char* kPackFolder = "pack";
constexpr const char* kSingleFolder = "single";
constexpr const char* kMovieFolder = "movie";

struct ClipPlanEntry {
    fs::path destination;
    SampleVideoGenerator::Spec spec;
};

// One seeded torrent, before it becomes a release.
struct SeedRecord {
    std::string title;
    torrent::TorrentID id;
    std::int64_t size = 0;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;
    bool isMovie = false;
    std::int64_t seeders = 0;
};

// Returns once every seeded torrent has checked its files and seeds. A peer that connects while a
// torrent is still being checked is turned away, and its session then waits a minute before it
// dials that address again: a swarm that answered searches before its torrents seed would stall the
// first play for that minute. `events` must have been taken before the torrents were added.
asio::awaitable<void> untilSeeding(torrent::TorrentSession& seeder, base::AsyncQueue<torrent::TorrentEvent> events,
                                   const std::vector<SeedRecord>& records) {
    std::vector<const SeedRecord*> waiting;
    for (const auto& record : records) {
        if ((co_await seeder.status(record.id)).state != torrent::TorrentState::seeding) waiting.push_back(&record);
    }
    const auto done = [&](const torrent::TorrentID& id) {
        std::erase_if(waiting, [&](const SeedRecord* record) { return record->id == id; });
    };
    while (!waiting.empty()) {
        const auto event = co_await events.next();
        if (!event) throw DemoSwarmError::fileSystem("the seeding session ended while it checked the seed files");
        if (const auto* changed = std::get_if<torrent::events::StateChanged>(&*event)) {
            if (changed->state == torrent::TorrentState::seeding) done(changed->torrent);
        } else if (const auto* checked = std::get_if<torrent::events::Checked>(&*event)) {
            const auto found = std::find_if(waiting.begin(), waiting.end(),
                                            [&](const SeedRecord* record) { return record->id == checked->torrent; });
            if (found == waiting.end()) continue;
            const auto status = co_await seeder.status(checked->torrent);
            if (status.state == torrent::TorrentState::seeding) {
                done(checked->torrent);
            } else if (status.progress < 1.0) {
                throw DemoSwarmError::fileSystem(fmt::format("the seed copy of {} failed its check", (*found)->title));
            }
        }
    }
}

// Blocking work runs on the swarm's own worker threads, never on the caller's executor.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> runWork(F work) {
    co_return work();
}

template <class F>
asio::awaitable<std::invoke_result_t<F&>> offload(asio::thread_pool& workers, F work) {
    co_return co_await asio::co_spawn(workers.get_executor(), runWork(std::move(work)), asio::use_awaitable);
}

// Raises its flag when it goes.
struct AbandonOnExit {
    explicit AbandonOnExit(std::atomic<bool>& raised) : flag(raised) {}
    AbandonOnExit(const AbandonOnExit&) = delete;
    AbandonOnExit& operator=(const AbandonOnExit&) = delete;
    ~AbandonOnExit() { flag = true; }
    std::atomic<bool>& flag;
};

template <class F>
auto fileWork(const char* what, F&& work) {
    try {
        return work();
    } catch (const fs::filesystem_error& error) {
        throw DemoSwarmError::fileSystem(fmt::format("{}: {}", what, error.what()));
    }
}

bool isWholeSecondsRepresentable(double seconds) { return std::isfinite(seconds) && seconds >= 0 && seconds < 9.2e18; }

void validate(const DemoSwarm::Options& options) {
    if (!isWholeSecondsRepresentable(options.episodeSeconds)) {
        throw DemoSwarmError::invalidOptions(fmt::format("episode length {}", options.episodeSeconds));
    }
    if (!isWholeSecondsRepresentable(options.movieSeconds)) {
        throw DemoSwarmError::invalidOptions(fmt::format("film length {}", options.movieSeconds));
    }
    if (options.width <= 0 || options.height <= 0 || options.width % 2 != 0 || options.height % 2 != 0) {
        throw DemoSwarmError::invalidOptions(fmt::format("clip size {}x{}", options.width, options.height));
    }
    if (options.framesPerSecond < 1) {
        throw DemoSwarmError::invalidOptions(fmt::format("frame rate {}", options.framesPerSecond));
    }
    if (!std::isfinite(options.searchLatency)) throw DemoSwarmError::invalidOptions("search latency");
    if (options.apiKey.empty()) throw DemoSwarmError::invalidOptions("empty indexer key");
}

std::vector<ClipPlanEntry> clipPlan(const fs::path& clips, const DemoSwarm::Options& options) {
    const std::string sizeKey = fmt::format("{}x{}@{}", options.width, options.height, options.framesPerSecond);
    const auto whole = [](double seconds) { return static_cast<std::int64_t>(std::trunc(seconds)); };
    const auto spec = [&](std::string title, std::string subtitle, double duration, double hue) {
        return SampleVideoGenerator::Spec{.title = std::move(title),
                                          .subtitle = std::move(subtitle),
                                          .duration = duration,
                                          .width = options.width,
                                          .height = options.height,
                                          .framesPerSecond = options.framesPerSecond,
                                          .hue = hue,
                                          .bitsPerSecond = kClipBitsPerSecond};
    };
    static constexpr double kEpisodeHues[] = {0.58, 0.08, 0.35};
    std::vector<ClipPlanEntry> plan;
    for (int n = 1; n <= 3; ++n) {
        plan.push_back({clips / fmt::format("e{}-{}-{}s.mp4", n, sizeKey, whole(options.episodeSeconds)),
                        spec(std::string(DemoLibrary::seriesName), fmt::format("S01E0{} \u00B7 Episode {}", n, n),
                             options.episodeSeconds, kEpisodeHues[n - 1])});
    }
    plan.push_back(
        {clips / fmt::format("reel-{}-{}s.mp4", sizeKey, whole(options.movieSeconds)),
         spec(std::string(DemoLibrary::movieName), "2026 \u00B7 Feature presentation", options.movieSeconds, 0.78)});
    return plan;
}

// Each clip's SHA-256, kept beside it when it is written: a clip is reused only while its bytes still
// give it, whatever its size and times say.
fs::path digestFile(const fs::path& clip) { return fs::path(clip).concat(".sha256"); }

void recordDigest(const fs::path& clip) {
    const auto digest = base::fileSha256Hex(clip);
    if (!digest) throw DemoSwarmError::fileSystem(fmt::format("reading {}", clip.string()));
    fileWork("keeping a clip's digest", [&] { base::writeFileAtomically(digestFile(clip), *digest + "\n"); });
}

// The digest kept for a clip, when the clip is there and its bytes still give it.
std::optional<std::string> soundDigest(const fs::path& clip) {
    std::optional<std::string> kept;
    try {
        kept = base::readFileIfExists(digestFile(clip), 128);
    } catch (const base::FileError&) {
        return std::nullopt;
    }
    if (!kept || kept->empty() || kept->back() != '\n') return std::nullopt;
    kept->pop_back();
    if (base::fileSha256Hex(clip) != *kept) return std::nullopt;
    return kept;
}

void generateClip(const ClipPlanEntry& entry, const std::atomic<bool>* abandon) {
    std::error_code ignored;
    fs::remove(digestFile(entry.destination), ignored);
    SampleVideoGenerator::generate(entry.spec, entry.destination, abandon);
    recordDigest(entry.destination);
}

// Every clip that is missing or no longer matches its digest, up to four at once. When one fails,
// the others still finish and the first failure is thrown afterwards.
asio::awaitable<void> generateMissing(asio::thread_pool& workers, const std::vector<ClipPlanEntry>& plan,
                                      const std::atomic<bool>* abandon) {
    std::vector<const ClipPlanEntry*> missing;
    co_await offload(workers, [&] {
        for (const auto& entry : plan) {
            if (!soundDigest(entry.destination)) missing.push_back(&entry);
        }
    });
    base::TaskGroup<void> group(workers.get_executor());
    std::size_t started = 0;
    for (const ClipPlanEntry* entry : missing) {
        group.spawn(runWork([entry = *entry, abandon] { generateClip(entry, abandon); }));
        ++started;
    }
    std::exception_ptr first;
    for (std::size_t i = 0; i < started; ++i) {
        try {
            co_await group.next();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// The source followed by a "free" box of (d+1) x 4096 payload bytes for destination d, so no two
// clips are alike while every MP4 reader still plays them.
void writeVariants(const fs::path& source, const std::vector<fs::path>& destinations) {
    const std::string bytes = [&] {
        try {
            return base::readFile(source);
        } catch (const base::FileError& error) {
            throw DemoSwarmError::fileSystem(fmt::format("reading {}: {}", source.string(), error.technicalDetail()));
        }
    }();
    for (std::size_t d = 0; d < destinations.size(); ++d) {
        const std::size_t payload = (d + 1) * 4096;
        const std::uint32_t boxSize = static_cast<std::uint32_t>(payload + 8);
        std::string out = bytes;
        out.reserve(bytes.size() + payload + 8);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((boxSize >> shift) & 0xFF));
        out += "free";
        for (std::size_t k = 0; k < payload; ++k) out.push_back(static_cast<char>((7 * d + 31 * k) % 256));
        std::ofstream file(destinations[d], std::ios::binary | std::ios::trunc);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        file.close();
        if (!file) throw DemoSwarmError::fileSystem(fmt::format("writing {}", destinations[d].string()));
        fileWork("keeping a clip's digest",
                 [&] { base::writeFileAtomically(digestFile(destinations[d]), base::sha256Hex(out) + "\n"); });
    }
}

std::int64_t contentSize(const fs::path& path) {
    if (!fs::is_directory(path)) return static_cast<std::int64_t>(fs::file_size(path));
    std::int64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        std::error_code error;
        if (!entry.is_regular_file(error)) continue;
        const auto size = entry.file_size(error);
        if (!error) total += static_cast<std::int64_t>(size);
    }
    return total;
}

DemoRelease releaseOf(const SeedRecord& record, int seederPort) {
    return DemoRelease{
        .kind = record.isMovie ? DemoRelease::Kind::movie : DemoRelease::Kind::tv,
        .title = record.title,
        .guid = "demo-" + record.id.hex().substr(0, 12),
        .infoHash = record.id,
        .size = record.size,
        .seeders = record.seeders,
        .magnet =
            fmt::format("magnet:?xt=urn:btih:{}&dn={}&x.pe=127.0.0.1:{}", record.id.hex(), record.title, seederPort),
        .season = record.season,
        .episode = record.episode,
    };
}

DemoRelease deadRelease() {
    std::string hash;
    for (int i = 0; i < 10; ++i) hash += "d3ad";
    return DemoRelease{
        .kind = DemoRelease::Kind::tv,
        .title = DemoSwarm::deadTitle(),
        .guid = "demo-dead",
        .infoHash = base::InfoHash::from(hash),
        .size = 900000000,
        .seeders = 300,
        .magnet = fmt::format("magnet:?xt=urn:btih:{}&dn={}", hash, DemoSwarm::deadTitle()),
        .season = 1,
        .episode = 1,
    };
}

// The smallest a seeded episode or film may be. The demo catalogue's metadata gives each a runtime
// of a minute while the clips last seconds, so a short clip falls below the size the demo titles'
// own quality profile asks of a minute of its quality: its copies are padded to a quarter over it.
std::int64_t smallestSeededFile() {
    double perMinute = 0;
    for (const std::string& name : {DemoSwarm::movieTitle(), DemoSwarm::episodeTitle(1), DemoSwarm::packTitle()}) {
        const core::QualityTier tier = core::deriveQualityTier(core::ReleaseParser::parse(name));
        perMinute = std::max(perMinute, core::QualityProfilePresets::balanced().definition(tier).minMBPerMinute);
    }
    return static_cast<std::int64_t>(
        std::ceil(perMinute * static_cast<double>(kCatalogueRuntimeMinutes) * 1.25 * 1048576.0));
}

// The "free" box (which every MP4 reader skips) that pads a clip of `size` bytes to `smallest`;
// empty when it is that long already.
std::string paddingBox(std::int64_t size, std::int64_t smallest) {
    if (size >= smallest) return {};
    const auto boxSize = static_cast<std::uint32_t>(std::max<std::int64_t>(smallest - size, 8));
    std::string box;
    for (int shift = 24; shift >= 0; shift -= 8) box.push_back(static_cast<char>((boxSize >> shift) & 0xFF));
    box += "free";
    box.resize(boxSize, '\0');
    return box;
}

// A copy of `clip`, padded so that it is at least `smallest` bytes long.
void copyPadded(const fs::path& clip, const fs::path& destination, std::int64_t smallest) {
    fs::copy_file(clip, destination);
    const std::string box = paddingBox(static_cast<std::int64_t>(fs::file_size(destination)), smallest);
    if (box.empty()) return;
    std::ofstream file(destination, std::ios::binary | std::ios::app);
    file.write(box.data(), static_cast<std::streamsize>(box.size()));
    file.close();
    if (!file) throw DemoSwarmError::fileSystem(fmt::format("writing {}", destination.string()));
}

// Whether `copy` holds exactly what copyPadded makes of `clip`: read side by side with the clip,
// whose own digest was checked already, it costs a fraction of hashing it.
bool isPaddedCopy(const fs::path& clip, const fs::path& copy, std::int64_t smallest) {
    std::error_code error;
    const auto clipSize = static_cast<std::int64_t>(fs::file_size(clip, error));
    if (error) return false;
    const std::string box = paddingBox(clipSize, smallest);
    const auto copySize = static_cast<std::int64_t>(fs::file_size(copy, error));
    if (error || copySize != clipSize + static_cast<std::int64_t>(box.size())) return false;
    std::ifstream original(clip, std::ios::binary);
    std::ifstream copied(copy, std::ios::binary);
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<char> a(kChunk);
    std::vector<char> b(kChunk);
    for (std::int64_t left = clipSize; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, kChunk));
        if (!original.read(a.data(), n) || !copied.read(b.data(), n)) return false;
        if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) return false;
        left -= n;
    }
    for (std::size_t at = 0; at < box.size();) {
        const auto n = std::min(box.size() - at, kChunk);
        if (!copied.read(b.data(), static_cast<std::streamsize>(n))) return false;
        if (std::memcmp(box.data() + at, b.data(), n) != 0) return false;
        at += n;
    }
    return true;
}

// What a start last laid out: the clips it copied (by the digest kept beside each, checked against
// its bytes first), every file it left under "seed" by size, and the torrent files it made of them
// by size and SHA-256. The copies are the clips, padded to the smallest seeded size, and the torrents
// are a function of those bytes, so while every line still holds and every copy still matches its
// clip byte for byte, a later start reuses them; a changed clip or setting (which names other clips),
// a stray or damaged file under "seed", or a missing torrent file makes it build them again. With the
// application's clips that check costs a warm start about 35 ms: hashing their 24 MB and reading the
// 41 MB of copies beside them.
constexpr const char* kSeedManifest = "seed.manifest";
constexpr const char* kSeedTorrents = "seed-torrents";
constexpr const char* kManifestVersion = "pellora-demo-seed 3";

std::string stampLine(const char* kind, const fs::path& path, const std::string& name, bool digest) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return fmt::format("{} {} missing", kind, name);
    if (!digest) return fmt::format("{} {} {}", kind, name, static_cast<std::uint64_t>(size));
    const auto hex = base::fileSha256Hex(path);
    if (!hex) return fmt::format("{} {} missing", kind, name);
    return fmt::format("{} {} {} {}", kind, name, static_cast<std::uint64_t>(size), *hex);
}

std::string clipLine(const fs::path& clip) {
    std::string kept = "unknown";
    try {
        if (auto text = base::readFileIfExists(digestFile(clip), 128)) kept = std::move(*text);
    } catch (const base::FileError&) {
    }
    while (!kept.empty() && kept.back() == '\n') kept.pop_back();
    return fmt::format("clip {} {}", clip.filename().string(), kept);
}

// The seed folder's files in name order, each stamped.
std::vector<std::string> seedStamps(const fs::path& seed) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(seed, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_directory(error)) files.push_back(fs::relative(it->path(), seed).generic_string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> stamps;
    for (const auto& file : files) stamps.push_back(stampLine("seed", seed / file, file, false));
    return stamps;
}

std::string seedManifest(const std::vector<fs::path>& clips, const fs::path& seed, const fs::path& torrents,
                         std::size_t torrentCount) {
    std::string text = fmt::format("{} pieces {}\n", kManifestVersion, DemoSwarm::kPieceLength);
    for (const auto& clip : clips) text += clipLine(clip) + '\n';
    for (const auto& line : seedStamps(seed)) text += line + '\n';
    for (std::size_t n = 0; n < torrentCount; ++n) {
        const auto name = fmt::format("{}.torrent", n);
        text += stampLine("torrent", torrents / name, name, true) + '\n';
    }
    return text;
}

// A seed copy and the clip it is made of.
struct SeedCopy {
    fs::path copy;
    fs::path clip;
};

// The torrents a previous start made, when everything it stamped is still as it was and every copy
// still matches its clip.
std::optional<std::vector<std::vector<std::uint8_t>>> reusableTorrents(const fs::path& directory,
                                                                       const std::vector<fs::path>& clips,
                                                                       const std::vector<SeedCopy>& copies,
                                                                       std::size_t torrentCount) {
    const fs::path torrents = directory / kSeedTorrents;
    std::string recorded;
    try {
        recorded = base::readFile(directory / kSeedManifest);
    } catch (const base::FileError&) {
        return std::nullopt;
    }
    if (recorded != seedManifest(clips, directory / "seed", torrents, torrentCount)) return std::nullopt;
    const std::int64_t smallest = smallestSeededFile();
    for (const auto& entry : copies) {
        if (!isPaddedCopy(entry.clip, entry.copy, smallest)) return std::nullopt;
    }
    std::vector<std::vector<std::uint8_t>> files;
    try {
        for (std::size_t n = 0; n < torrentCount; ++n) {
            const auto bytes = base::readFile(torrents / fmt::format("{}.torrent", n));
            files.emplace_back(bytes.begin(), bytes.end());
        }
    } catch (const base::FileError&) {
        return std::nullopt;
    }
    return files;
}

// Keeps the torrents and the manifest that lets the next start reuse them. A start that cannot keep
// them still seeds; the next one builds them again.
void keepTorrents(const fs::path& directory, const std::vector<fs::path>& clips,
                  const std::vector<std::vector<std::uint8_t>>& torrentFiles) {
    const fs::path torrents = directory / kSeedTorrents;
    try {
        fs::create_directories(torrents);
        for (std::size_t n = 0; n < torrentFiles.size(); ++n) {
            const auto& bytes = torrentFiles[n];
            base::writeFileAtomically(torrents / fmt::format("{}.torrent", n),
                                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        base::writeFileAtomically(directory / kSeedManifest,
                                  seedManifest(clips, directory / "seed", torrents, torrentFiles.size()));
    } catch (const std::exception&) {
        std::error_code ignored;
        fs::remove(directory / kSeedManifest, ignored);
    }
}

}  // namespace

DemoSwarmError::DemoSwarmError(Kind kind, std::string message, std::string detail)
    : base::Error(std::move(message), std::move(detail)), m_kind(kind) {}

DemoSwarmError DemoSwarmError::invalidOptions(std::string detail) {
    return {Kind::invalidOptions, "The demo could not start because its settings are not valid.", std::move(detail)};
}

DemoSwarmError DemoSwarmError::fileSystem(std::string detail) {
    return {Kind::fileSystem, "The demo could not prepare its files.", std::move(detail)};
}

DemoSwarm::Options DemoSwarm::Options::forApplication(const base::Preferences& preferences,
                                                      std::optional<fs::path> fallbackClip) {
    Options options;
    options.clipSource = GenerateClips{std::move(fallbackClip)};
    const double episodeSeconds = preferences.value(base::SettingKeys::demoEpisodeSeconds);
    if (episodeSeconds > 0) {
        options.episodeSeconds = episodeSeconds;
        options.width = 640;
        options.height = 360;
        options.framesPerSecond = 10;
    }
    if (auto key = preferences.value(base::SettingKeys::demoApiKey); !key.empty()) options.apiKey = std::move(key);
    return options;
}

fs::path DemoSwarm::defaultDirectory() { return base::currentXdgFolders().pelloraCache() / "DemoSwarm" / "swarm"; }

std::string DemoSwarm::packTitle() { return "Pellora.Test.Pattern.S01.720p.WEB-DL.H264-DEMO"; }
std::string DemoSwarm::episodeTitle(int episode) {
    return fmt::format("Pellora.Test.Pattern.S01E0{}.720p.WEB-DL.H264-DEMO", episode);
}
std::string DemoSwarm::movieTitle() { return "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO"; }
std::string DemoSwarm::deadTitle() { return "Pellora.Test.Pattern.S01E01.1080p.WEB-DL.H264-DEAD"; }

DemoSwarm::~DemoSwarm() = default;

asio::awaitable<std::shared_ptr<DemoSwarm>> DemoSwarm::start(asio::any_io_executor executor, fs::path directory,
                                                             Options options) {
    validate(options);
    std::atomic<bool> abandoned = false;
    asio::thread_pool workers(4);
    // Goes before the workers are joined: a start given up while it makes its clips (its frame
    // destroyed at quit) stops the encodes at their next frame instead of holding its destroyer,
    // the main thread, until they are done.
    const AbandonOnExit abandonOnExit{abandoned};
    const fs::path clips = directory / "clips";
    const fs::path seed = directory / "seed";
    const fs::path packParent = seed / kPackFolder;
    const fs::path pack = packParent / packTitle();
    const fs::path single = seed / kSingleFolder;
    const fs::path movieFolder = seed / kMovieFolder;
    const std::vector<ClipPlanEntry> plan = clipPlan(clips, options);
    std::vector<fs::path> clipPaths;
    for (const auto& entry : plan) clipPaths.push_back(entry.destination);

    co_await offload(workers, [&] { fileWork("creating the clips folder", [&] { fs::create_directories(clips); }); });

    if (const auto* file = std::get_if<ClipFile>(&options.clipSource)) {
        co_await offload(workers, [&] { writeVariants(file->file, clipPaths); });
    } else {
        const auto& fallback = std::get<GenerateClips>(options.clipSource).fallback;
        std::exception_ptr failure;
        try {
            co_await generateMissing(workers, plan, &abandoned);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !fallback) std::rethrow_exception(failure);
        if (failure) co_await offload(workers, [&] { writeVariants(*fallback, clipPaths); });
    }

    std::vector<fs::path> episodeFiles;
    for (int n = 1; n <= 3; ++n) episodeFiles.push_back(single / (episodeTitle(n) + ".mp4"));
    const fs::path movieFile = movieFolder / (movieTitle() + ".mp4");
    constexpr std::size_t kTorrentCount = 5;
    std::vector<SeedCopy> copies;
    for (int n = 1; n <= 3; ++n) {
        const auto& clip = plan[static_cast<std::size_t>(n - 1)].destination;
        copies.push_back({pack / (episodeTitle(n) + ".mp4"), clip});
        copies.push_back({episodeFiles[static_cast<std::size_t>(n - 1)], clip});
    }
    copies.push_back({movieFile, plan[3].destination});
    auto torrentFiles =
        co_await offload(workers, [&] { return reusableTorrents(directory, clipPaths, copies, kTorrentCount); });
    const bool reused = torrentFiles.has_value();
    if (!reused) {
        co_await offload(workers, [&] {
            std::error_code ignored;
            fs::remove(directory / kSeedManifest, ignored);
            fs::remove_all(seed, ignored);
            fileWork("laying out the seed folder", [&] {
                fs::create_directories(pack);
                fs::create_directories(single);
                fs::create_directories(movieFolder);
                const std::int64_t smallest = smallestSeededFile();
                for (const auto& entry : copies) copyPadded(entry.clip, entry.copy, smallest);
            });
        });
    }

    // Not on the caller's executor, which is the main thread at the application's start.
    auto seeder = co_await offload(workers, [&] {
        const auto configuration = torrent::SessionConfiguration::loopbackOnly(torrent::EncryptionMode::preferred);
        return options.makeSession ? options.makeSession(configuration) : torrent::TorrentSession::start(configuration);
    });
    std::exception_ptr failure;
    std::shared_ptr<TorznabFixtureServer> indexer;
    auto swarm = std::shared_ptr<DemoSwarm>(new DemoSwarm());
    try {
        co_await seeder->setBool("allow_multiple_connections_per_ip", true);
        // A stream adds its torrent held (upload-only) until it has chosen its files: by default the
        // seeder drops such a peer the moment it has the metadata, and the stream then waits for the
        // library's once-a-second connect pass to get it back.
        co_await seeder->setBool("close_redundant_connections", false);
        auto events = seeder->events();

        struct Content {
            fs::path path;
            fs::path savePath;
            std::string title;
            std::optional<std::int64_t> season;
            std::optional<std::int64_t> episode;
            bool isMovie;
            std::int64_t seeders;
        };
        std::vector<Content> contents{{pack, packParent, packTitle(), 1, std::nullopt, false, 40}};
        for (int n = 1; n <= 3; ++n) {
            contents.push_back(
                {episodeFiles[static_cast<std::size_t>(n - 1)], single, episodeTitle(n), 1, n, false, 25});
        }
        contents.push_back({movieFile, movieFolder, movieTitle(), std::nullopt, std::nullopt, true, 30});

        if (!reused) {
            // Made once for these clips and kept beside the seed folder for the next start.
            torrentFiles.emplace();
            for (const auto& content : contents) {
                torrentFiles->push_back(co_await offload(workers, [&] {
                    return torrent::TorrentCreator::createTorrent(content.path, static_cast<int>(kPieceLength));
                }));
            }
            co_await offload(workers, [&] { keepTorrents(directory, clipPaths, *torrentFiles); });
        }

        std::vector<SeedRecord> records;
        for (std::size_t n = 0; n < contents.size(); ++n) {
            const auto& content = contents[n];
            const auto id = co_await seeder->addTorrent((*torrentFiles)[n], content.savePath.string(), {}, {});
            const auto size = co_await offload(workers, [&] {
                return fileWork("measuring the seeded files", [&] { return contentSize(content.path); });
            });
            records.push_back(
                {content.title, id, size, content.season, content.episode, content.isMovie, content.seeders});
        }

        base::SteadyClock clock;
        co_await base::withTimeout(
            clock, kCheckTimeout, untilSeeding(*seeder, std::move(events), records),
            std::make_exception_ptr(DemoSwarmError::fileSystem("the seed files were not checked within two minutes")));
        const int seederPort = co_await seeder->tcpListenPort(kListenTimeout);
        std::vector<DemoRelease> releases;
        for (const auto& record : records) releases.push_back(releaseOf(record, seederPort));
        if (options.includeDeadRelease) releases.push_back(deadRelease());

        indexer = std::make_shared<TorznabFixtureServer>(
            executor, TorznabFixtureServer::Configuration{.apiKey = options.apiKey,
                                                          .seriesTVDBID = DemoLibrary::seriesTVDBID,
                                                          .movieTMDBID = DemoLibrary::movieTMDBID,
                                                          .releases = [releases] { return releases; },
                                                          .latency = options.searchLatency,
                                                          .clock = nullptr});
        const std::uint16_t indexerPort = co_await indexer->server()->start();

        swarm->m_torznabURL = *base::Url::parse(fmt::format("http://127.0.0.1:{}/api", indexerPort));
        swarm->m_seederPort = seederPort;
        for (const auto& release : releases) swarm->m_releaseTitles.push_back(release.title);
        swarm->m_releases = std::move(releases);
        swarm->m_episodeFiles = std::move(episodeFiles);
        swarm->m_movieFile = movieFile;
        swarm->m_apiKey = options.apiKey;
        swarm->m_seeder = seeder;
        swarm->m_indexer = indexer;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing of a failed start stays running.
        if (indexer) co_await indexer->server()->stop();
        co_await seeder->shutdown();
        std::rethrow_exception(failure);
    }
    co_return swarm;
}

asio::awaitable<void> DemoSwarm::stop() {
    co_await m_indexer->server()->stop();
    co_await m_seeder->shutdown();
}

asio::awaitable<DemoSwarm::Installation> DemoSwarm::startInstalled(asio::any_io_executor executor,
                                                                   std::filesystem::path directory, Options options,
                                                                   core::AppDatabase database,
                                                                   core::SecretStore& secrets) {
    Installation installation;
    installation.swarm = co_await start(std::move(executor), std::move(directory), std::move(options));
    std::exception_ptr failure;
    try {
        installation.titles = co_await installation.swarm->install(std::move(database), secrets);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Its seeder and indexer must not outlive the failed install.
        try {
            co_await installation.swarm->stop();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return installation;
}

asio::awaitable<DemoLibrary::InstalledTitles> DemoSwarm::install(core::AppDatabase database,
                                                                 core::SecretStore& secrets) const {
    co_return co_await DemoLibrary::install(std::move(database), secrets, m_torznabURL, m_apiKey);
}

std::vector<std::string> DemoSwarm::indexerRequests() const { return m_indexer->requests(); }

asio::awaitable<torrent::TorrentStatus> DemoSwarm::seedStatus(const DemoRelease& release) const {
    co_return co_await m_seeder->status(release.infoHash);
}

}  // namespace pellora::engine
