// The first half of importing one file: finding it safely inside its download, the guard against
// importing one source file twice, the receipt, safety, sample and size checks, and the resolution
// of its target.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unordered_set>

#include "base/Uuid.hpp"
#include "base/text/Text.hpp"
#include "core/import/FileSafety.hpp"
#include "core/library/Episode.hpp"
#include "core/library/Title.hpp"
#include "core/records/HealthIssue.hpp"
#include "core/records/db/Record.hpp"
#include "core/release/ReleaseParser.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "engine/import/ImportCoordinatorDetail.hpp"

namespace pellora::engine {

namespace fs = std::filesystem;

namespace {

// No empty, "." or ".." component: such a path says something other than what it seems to.
bool hasOnlyPlainComponents(const fs::path& path) {
    const std::string text = path.string();
    if (text.empty()) return false;
    // A leading slash is stepped over, so the text before it doesn't count as an empty component:
    // "/a/b" gives "a" and "b". A doubled or trailing slash still fails, as in "a//b" or "a/", and
    // so does "/" alone, whose one part is empty.
    std::size_t start = text.starts_with('/') ? 1 : 0;
    while (true) {
        const std::size_t end = text.find('/', start);
        const std::string_view part =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Compares text only, so both paths must already be resolved by the caller. The added slash keeps
// a sibling out: "/media/show2/a.mkv" starts with "/media/show" but not with "/media/show/". The
// root itself doesn't count as inside, which matters for a root of "/", where the prefix test
// alone would accept it.
bool isWithin(const fs::path& candidate, const fs::path& root) {
    std::string prefix = root.string();
    if (!prefix.ends_with('/')) prefix += '/';
    return candidate.string().starts_with(prefix) && candidate != root;
}

}  // namespace

fs::path ImportCoordinator::resolveSource(const std::string& path, const std::string& savePath) {
    // Must look at the path as given, because resolving it would fold the dots away:
    // "a/../film.mkv" would pass the later check as "film.mkv".
    if (!hasOnlyPlainComponents(fs::path(path))) throw ImportCoordinatorError::unsafePath();
    std::error_code error;
    // The save folder is resolved in the same way as the candidate, or a link in it would make the
    // two texts differ: if "/downloads" links to "/mnt/d", both must begin with "/mnt/d".
    const fs::path root = fs::weakly_canonical(fs::absolute(fs::path(savePath)), error);
    if (error) throw ImportCoordinatorError::unsafePath();
    const fs::path given(path);
    const fs::path joined = given.is_absolute() ? given : fs::path(savePath) / given;
    const fs::path candidate = fs::weakly_canonical(fs::absolute(joined), error);
    // An absolute path from the download is accepted too, but only if it resolves to a place below
    // the save folder. A file that doesn't exist gets past this line, since weakly_canonical
    // allows a missing tail, and is refused by stat below as invalidSource.
    if (error || !isWithin(candidate, root)) throw ImportCoordinatorError::unsafePath();
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) throw ImportCoordinatorError::invalidSource();
    // Callers get the resolved form, which importFile builds its key from, so a link and its
    // target inside one download count as the same source.
    return candidate;
}

// Works in two stages: the names are checked one by one as text, then the folder they lead to is
// resolved on disk, because a plain name may still be a link. Nothing is created here, and folders
// that don't exist yet are fine.
fs::path ImportCoordinator::confinedDestination(const fs::path& root, const std::vector<std::string>& components) {
    if (components.empty()) throw ImportCoordinatorError::unsafePath();
    fs::path relative;
    for (const std::string& component : components) {
        // A slash inside a component would add a folder level of its own, and a null character
        // would end the path early in system calls that take C strings.
        if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos ||
            component.find('\0') != std::string::npos) {
            throw ImportCoordinatorError::unsafePath();
        }
        relative /= component;
    }
    std::error_code error;
    const fs::path resolvedRoot = fs::weakly_canonical(fs::absolute(root), error);
    if (error) throw ImportCoordinatorError::unsafePath();
    const fs::path destination = resolvedRoot / relative;
    // Links among the folders that exist already must not lead out of the library.
    const fs::path resolvedFolder = fs::weakly_canonical(destination.parent_path(), error);
    if (error) throw ImportCoordinatorError::unsafePath();
    // A single component puts the file directly in the root. Its folder then equals the root,
    // which isWithin refuses, so equality is allowed separately.
    if (resolvedFolder != resolvedRoot && !isWithin(resolvedFolder, resolvedRoot)) {
        throw ImportCoordinatorError::unsafePath();
    }
    // Only the folder is resolved. The last name is attached as it stands, so if a link already
    // has that name, the result is the link's own path and not that of its target.
    return resolvedFolder / destination.filename();
}

// The checks end in one of three ways: a refusal returns a skipped event, an error leaves as an
// exception that processOnStrand turns into a failed event, and a file that passes goes on to
// importAdmitted. The references must stay valid across every wait; processOnStrand's frame owns
// the download they point into.
asio::awaitable<ImportCoordinatorEvent> ImportCoordinator::importFile(const core::CompletedFile& file,
                                                                      const core::CompletedDownload& download) {
    try {
        co_await sweptStagingFiles();
    } catch (...) {
        // A failed sweep leaves its files; it never stops an import.
    }
    // Steps up to the in-flight mark run without a wait, so two imports of one file can't both pass.
    const fs::path source = resolveSource(file.path, download.savePath);
    const std::string& infoHash = download.infoHash.hex();
    // The info hash is part of the key, so the same path under another hash counts as a different
    // source.
    const std::string sourceKey = infoHash + ":" + source.string();
    // The loser of a race leaves here, before the guard below exists, so it can't erase the mark
    // that the running import holds.
    if (!m_inFlight.insert(sourceKey).second) {
        co_return ImportCoordinatorEvent::skipped(file.path, "This file is already being imported.");
    }
    // Takes the mark away on each way out from here, whether by return or by exception. It lives
    // in this frame until importAdmitted has ended, so the mark covers the whole import. Without
    // it, a file that failed once would be reported as being imported for as long as the importer
    // lives.
    struct Release {
        std::unordered_set<std::string>& set;
        std::string key;
        ~Release() { set.erase(key); }
    } release{m_inFlight, sourceKey};

    auto receiptQuery = [sourceKey](core::SqlConnection& connection) {
        auto& statement = connection.cached("SELECT EXISTS (SELECT 1 FROM importReceipt WHERE sourceKey = ?)");
        statement.bindAll(sourceKey);
        bool exists = false;
        if (statement.step()) exists = !statement.columnIsNull(0) && statement.columnInt64(0) != 0;
        // The statement is cached and will be used again, so the answer is copied into a plain
        // bool before the reset.
        statement.reset();
        return exists;
    };
    // The mark covers imports that are still running, the table those that are done. With the mark
    // taken first, no other import of this key can slip in through this importer during the wait.
    const bool imported = co_await m_database.writer()->read(std::move(receiptQuery));
    if (imported) co_return ImportCoordinatorEvent::skipped(file.path, "This completed file was already imported.");

    const core::FileVerdict verdict = core::FileSafety::inspect(source);
    switch (verdict.kind) {
        // The refusal is recorded as a health issue under the source key, with one clock reading
        // for both times. If that write throws, the file ends as failed instead of skipped.
        case core::FileVerdict::Kind::suspicious: {
            const base::Date now = m_now();
            core::HealthIssue issue{base::Uuid::random(),
                                    "suspiciousImport",
                                    core::HealthIssue::Severity::error,
                                    verdict.reason,
                                    std::nullopt,
                                    sourceKey,
                                    std::nullopt,
                                    now,
                                    now};
            auto report = [issue](core::SqlConnection& connection) { core::insertRecord(connection, issue); };
            co_await m_database.writer()->write(std::move(report));
            co_return ImportCoordinatorEvent::skipped(file.path, "This file was refused as unsafe.");
        }
        // This kind and the two below leave neither an issue nor a receipt, so the same file is
        // inspected afresh if it is handed in again.
        case core::FileVerdict::Kind::subtitle:
            co_return ImportCoordinatorEvent::skipped(file.path, "Subtitle sidecars stay with the download for now.");
        case core::FileVerdict::Kind::archive:
            co_return ImportCoordinatorEvent::skipped(file.path,
                                                      "Archive extraction isn't enabled for this import yet.");
        case core::FileVerdict::Kind::ignored:
            co_return ImportCoordinatorEvent::skipped(file.path, "This isn't a video file.");
        case core::FileVerdict::Kind::media:
            break;
    }

    const core::ParsedRelease parsedName = core::ReleaseParser::parseFileName(source.filename().string());
    if (parsedName.flags.contains(core::ReleaseFlag::sample) || parsedName.flags.contains(core::ReleaseFlag::extra)) {
        co_return ImportCoordinatorEvent::skipped(file.path, "This video is marked as a sample or extra.");
    }

    // The size is compared only when the download states one. With 700 stated and 512 bytes on
    // disk, sizeMismatch is thrown, so the file is reported as failed, not skipped.
    if (file.size) {
        struct stat info {};
        if (::stat(source.c_str(), &info) != 0) {
            throw std::system_error(errno, std::generic_category(), "stat " + source.string());
        }
        if (static_cast<std::int64_t>(info.st_size) != *file.size) throw core::FileTransferError::sizeMismatch();
    }

    std::optional<ImportTargetResolution> target = co_await resolveTarget(file.target);
    if (!target)
        co_return ImportCoordinatorEvent::skipped(file.path, "This file isn't mapped to a library title or episode.");

    // Lives in this frame, which waits for importAdmitted, so passing it on by reference is sound.
    const Admitted admitted{source, sourceKey, std::move(*target)};
    co_return co_await importAdmitted(admitted, download);
}

// An empty result means that the file is mapped to nothing, which importFile reports as skipped. A
// mapping that no longer fits the library throws instead, and the file is reported as failed.
asio::awaitable<std::optional<ImportTargetResolution>> ImportCoordinator::resolveTarget(
    const core::ImportTarget& target) {
    using Result = std::optional<ImportTargetResolution>;
    if (const auto* movie = std::get_if<core::ImportTarget::Movie>(&target.value)) {
        const base::Uuid id = movie->titleID;
        auto read = [id](core::SqlConnection& connection) { return core::fetchRecord<core::Title>(connection, id); };
        std::optional<core::Title> title = co_await m_database.writer()->read(std::move(read));
        if (!title) throw ImportCoordinatorError::unknownTitle(id);
        co_return Result(ImportTargetResolution{std::move(*title), {}});
    }
    if (const auto* episodes = std::get_if<core::ImportTarget::Episodes>(&target.value)) {
        const base::Uuid id = episodes->titleID;
        const std::vector<core::EpisodeRef> refs = episodes->refs;
        // Title and episodes are fetched in one read, which leaves no wait between them in which
        // the rows could change.
        auto read = [id](core::SqlConnection& connection) {
            auto title = core::fetchRecord<core::Title>(connection, id);
            std::vector<core::Episode> rows;
            if (title) rows = core::fetchRecords<core::Episode>(connection, "WHERE titleId = ?", id);
            return std::make_pair(std::move(title), std::move(rows));
        };
        auto [title, rows] = co_await m_database.writer()->read(std::move(read));
        if (!title) throw ImportCoordinatorError::unknownTitle(id);
        std::vector<core::Episode> taken;
        // The result follows the order of the refs, not that of the rows. A ref without a row is
        // passed over here and shows up in the count below.
        for (const core::EpisodeRef& ref : refs) {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const core::Episode& e) {
                return e.seasonNumber == ref.season && e.episodeNumber == ref.episode;
            });
            if (it != rows.end()) taken.push_back(*it);
        }
        // All or nothing: with S1E1 and S1E2 asked for and only S1E1 stored, the sizes are 1 and
        // 2, and the file is refused. An empty list of refs fails as well, with 0/0 as its
        // placeholder.
        if (taken.empty() || taken.size() != refs.size()) {
            throw ImportCoordinatorError::unmappedEpisode(refs.empty() ? core::EpisodeRef{0, 0} : refs.front());
        }
        co_return Result(ImportTargetResolution{std::move(*title), std::move(taken)});
    }
    if (const auto* ids = std::get_if<core::ImportTarget::EpisodeIDs>(&target.value)) {
        // No ids means not mapped, unlike an empty list of refs above, which throws.
        if (ids->ids.empty()) co_return Result();
        const std::vector<base::Uuid> wanted = ids->ids;
        auto read = [wanted](core::SqlConnection& connection) {
            std::vector<core::Episode> rows;
            std::unordered_set<base::Uuid> seen;
            for (const base::Uuid& id : wanted) {
                // An id listed twice yields one row, so the count check after the read refuses the
                // list: two wanted, one found.
                if (!seen.insert(id).second) continue;
                if (auto row = core::fetchRecord<core::Episode>(connection, id)) rows.push_back(std::move(*row));
            }
            return rows;
        };
        std::vector<core::Episode> rows = co_await m_database.writer()->read(std::move(read));
        // The size test also catches ids without a row. Since the wanted list isn't empty, passing
        // it means there is at least one row, which rows.front() relies on here and below.
        if (rows.size() != wanted.size() || std::any_of(rows.begin(), rows.end(), [&](const core::Episode& e) {
                return e.titleId != rows.front().titleId;
            })) {
            throw ImportCoordinatorError::inconsistentEpisodeTargets();
        }
        const base::Uuid titleId = rows.front().titleId;
        auto readTitle = [titleId](core::SqlConnection& connection) {
            return core::fetchRecord<core::Title>(connection, titleId);
        };
        std::optional<core::Title> title = co_await m_database.writer()->read(std::move(readTitle));
        if (!title) throw ImportCoordinatorError::unknownTitle(titleId);
        // The rows arrive in the order of the ids. Sorting turns S2E1, S1E3 into S1E3, S2E1, so
        // the result doesn't depend on how the ids were listed.
        std::stable_sort(rows.begin(), rows.end(), [](const core::Episode& a, const core::Episode& b) {
            if (a.seasonNumber != b.seasonNumber) return a.seasonNumber < b.seasonNumber;
            return a.episodeNumber < b.episodeNumber;
        });
        co_return Result(ImportTargetResolution{std::move(*title), std::move(rows)});
    }
    co_return Result();
}

}  // namespace pellora::engine
