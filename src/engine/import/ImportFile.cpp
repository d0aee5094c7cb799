// The second half of importing one file: probe and validation, naming, the upgrade judgement, the
// staged transfer, the Trash for replaced files, the commit and the one write with its receipt.
// Every file step that a later failure overtakes is undone.

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "base/RawValue.hpp"
#include "base/text/Text.hpp"
#include "core/library/RootFolder.hpp"
#include "core/naming/RenderedName.hpp"
#include "core/records/HistoryEvent.hpp"
#include "core/records/QualityProfile.hpp"
#include "core/records/db/Record.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "engine/import/ImportCoordinatorDetail.hpp"
#include "engine/import/ImportFacts.hpp"
#include "engine/import/ImportReceipt.hpp"
#include "engine/import/UpgradeJudgement.hpp"

namespace pellora::engine {

namespace fs = std::filesystem;

namespace {

// Both validations get this same value, so the source and its staged copy are judged alike.
constexpr double kRuntimeTolerance = 0.5;

// lstat does not follow symbolic links, so a link whose target is gone still counts as occupying
// the name.
bool somethingAt(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// The title's own root folder is used while its row exists. A title without one, or whose folder
// row is gone, falls back to the default root directory.
asio::awaitable<fs::path> ImportCoordinator::libraryRoot(const ImportTargetResolution& target) {
    if (target.title.rootFolderId) {
        const base::Uuid id = *target.title.rootFolderId;
        auto read = [id](core::SqlConnection& connection) {
            return core::fetchRecord<core::RootFolder>(connection, id);
        };
        std::optional<core::RootFolder> folder = co_await m_database.writer()->read(std::move(read));
        if (folder) co_return fs::path(folder->path);
    }
    co_return m_rootDirectory();
}

// Refusals and failures leave as exceptions; the returned event always reports an imported file.
// Both arguments are references used after suspensions, so the caller must keep them alive until
// the awaitable has finished.
asio::awaitable<ImportCoordinatorEvent> ImportCoordinator::importAdmitted(const Admitted& admitted,
                                                                          const core::CompletedDownload& download) {
    const fs::path& source = admitted.source;
    const ImportTargetResolution& target = admitted.target;

    // Probe, check the codec claim and validate the source.
    const auto sourceTimeout = m_configuration().probeTimeout;
    const core::MediaInfo sourceInfo = co_await m_probe->probe(source, sourceTimeout);
    const core::ParsedRelease facts = releaseFacts(download.releaseName, source.filename().string());
    // The source checks run before anything is staged, so a throw here leaves no file step to
    // undo.
    core::MediaProbeValidation::validateCodecClaim(facts.videoCodec, sourceInfo.videoCodec);
    std::int64_t runtimeMinutes = 0;
    // Runtimes are summed in minutes and an unknown one adds nothing: two episodes of 45 minutes
    // expect 90 minutes, or 5400 seconds. A movie, or episodes without runtimes, gives no expected
    // runtime.
    for (const core::Episode& episode : target.episodes) runtimeMinutes += episode.runtime.value_or(0);
    const std::optional<double> expectedRuntime =
        runtimeMinutes > 0 ? std::optional<double>(60.0 * static_cast<double>(runtimeMinutes)) : std::nullopt;
    core::MediaProbeValidation::validate(sourceInfo, expectedRuntime, m_configuration().minimumDurationSeconds,
                                         kRuntimeTolerance);

    // Name the file and find what it would replace.
    const core::NamingContext context = namingContext(target, facts, sourceInfo, source);
    const core::RenderedName rendered = m_configuration().naming.render(context);
    const fs::path root = co_await libraryRoot(target);
    const fs::path destination = confinedDestination(root, rendered.components);

    auto readExisting = [target](core::SqlConnection& connection) { return existingFiles(connection, target); };
    const std::vector<PreviousFile> existing = co_await m_database.writer()->read(std::move(readExisting));
    const FileQuality quality = fileQuality(facts, sourceInfo);
    std::optional<core::QualityProfileConfig> profile;
    // The profile matters when there are files to judge against. Without such files, without a
    // profile on the title or without its row, the judgement is made with no profile.
    if (!existing.empty() && target.title.qualityProfileId) {
        const base::Uuid profileId = *target.title.qualityProfileId;
        auto readProfile = [profileId](core::SqlConnection& connection) {
            return core::fetchRecord<core::QualityProfile>(connection, profileId);
        };
        std::optional<core::QualityProfile> row = co_await m_database.writer()->read(std::move(readProfile));
        if (row) profile = core::qualityProfileConfig(*row);
    }
    const std::vector<PreviousFile> replaced = replaceableFiles(existing, target, quality.tier, profile);
    // Replacement is all or nothing: if two of three existing files may be replaced, the import is
    // refused. This happens before staging, so the library is still untouched.
    if (!existing.empty() && replaced.size() < existing.size()) throw ImportCoordinatorError::notAnUpgrade();

    // Stage beside the destination, then probe and validate the staged copy.
    const auto strategy = m_configuration().transferStrategy;
    const bool seeding = m_configuration().keepSeeding;
    const core::StagedFileTransfer staged = m_transfer->stage(source, destination, strategy, seeding, {});
    std::vector<core::TrashedFile> trashed;
    // Captures the list of trashed files by reference, so it sees files added after this point.
    // Each step swallows its own failure, so that one failed restore neither stops the rest nor
    // hides the error that caused the undo. Restoring goes backwards, last file first.
    auto undoFileSteps = [&]() {
        try {
            m_transfer->discard(staged);
        } catch (...) {
        }
        for (auto it = trashed.rbegin(); it != trashed.rend(); ++it) {
            try {
                m_transfer->restore(*it);
            } catch (...) {
            }
        }
    };

    std::optional<core::MediaInfo> stagedInfo;
    std::exception_ptr failure;
    try {
        const auto stagedTimeout = m_configuration().probeTimeout;
        // The staged copy is probed in its own right, because it is what enters the library. A
        // failure here comes before any existing file was moved, so undoing amounts to discarding
        // the staged copy.
        stagedInfo = co_await m_probe->probe(staged.stagedURL, stagedTimeout);
        core::MediaProbeValidation::validate(*stagedInfo, expectedRuntime, m_configuration().minimumDurationSeconds,
                                             kRuntimeTolerance);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        undoFileSteps();
        std::rethrow_exception(failure);
    }

    // From here to the commit nothing waits: no other import runs between the checks, the Trash
    // and the link that takes the name.
    std::unordered_set<base::Uuid> replacedIDs;
    for (const PreviousFile& file : replaced) replacedIDs.insert(file.record.id);
    try {
        // A file already under the name is acceptable when its row is among those being replaced.
        // Rows are matched by exact path text, so a file that no row knows blocks the import.
        if (somethingAt(destination)) {
            const auto owner = std::find_if(existing.begin(), existing.end(), [&](const PreviousFile& file) {
                return file.record.path == destination.string();
            });
            if (owner == existing.end() || !replacedIDs.contains(owner->record.id)) {
                throw ImportCoordinatorError::occupiedDestination();
            }
        }
        for (const PreviousFile& file : replaced) {
            const fs::path path(file.record.path);
            // A row whose file is already gone is skipped here but still deleted below, so this
            // list can be shorter than the list of replaced files.
            if (somethingAt(path)) trashed.push_back(m_transfer->trash(path));
        }
        // Looks again now that the replaced files are gone. Something at the destination that was
        // not trashed from there has appeared since the first check and must not be overwritten.
        if (somethingAt(destination) && std::none_of(trashed.begin(), trashed.end(), [&](const core::TrashedFile& t) {
                return t.originalURL == destination;
            })) {
            throw ImportCoordinatorError::occupiedDestination();
        }
        // Comes last among the file steps, so that any failure up to and including it can still be
        // answered by discarding the staged copy and restoring the trashed files.
        m_transfer->commit(staged);
    } catch (...) {
        undoFileSteps();
        throw;
    }

    // The records, in one transaction.
    const base::Date now = m_now();
    // The id is made here, not by the database, because the episode links, the history event, the
    // receipt and the returned event all refer to it.
    core::MediaFile record;
    record.id = base::Uuid::random();
    record.titleId = target.title.id;
    record.path = destination.string();
    record.size = staged.size;
    record.qualityName = std::string(core::displayName(quality.tier));
    record.resolution = storedResolution(quality);
    if (facts.source) record.source = std::string(base::rawValue(*facts.source));
    // For codecs the parsed names win, and the probe of the staged copy fills in when they say
    // nothing. For audio, the first entry of either list is stored.
    if (facts.videoCodec) {
        record.videoCodec = std::string(base::rawValue(*facts.videoCodec));
    } else {
        record.videoCodec = stagedInfo->videoCodec;
    }
    if (!facts.audioCodecs.empty()) {
        record.audioCodec = std::string(base::rawValue(facts.audioCodecs.front()));
    } else if (!stagedInfo->audioTracks.empty()) {
        record.audioCodec = stagedInfo->audioTracks.front().codec;
    }
    record.releaseGroup = facts.releaseGroup;
    record.mediaInfo = *stagedInfo;
    record.importedAt = record.createdAt = record.updatedAt = now;

    base::JSONArray replacedTexts;
    std::vector<base::Uuid> replacedList;
    for (const PreviousFile& file : replaced) {
        replacedTexts.emplace_back(file.record.id.upperText());
        replacedList.push_back(file.record.id);
    }
    const std::string& infoHash = download.infoHash.hex();
    const base::JSONValue payload = base::JSONValue::object({
        {"sourceKey", base::JSONValue(admitted.sourceKey)},
        {"path", base::JSONValue(record.path)},
        {"infoHash", base::JSONValue(infoHash)},
        {"release", base::JSONValue(download.releaseName)},
        {"grab", base::JSONValue(download.grabID ? download.grabID->upperText() : std::string())},
        {"replaced", base::JSONValue(std::move(replacedTexts))},
    });
    const core::HistoryEvent event = core::HistoryEvent::about(
        replaced.empty() ? core::HistoryEventType::imported : core::HistoryEventType::upgraded,
        core::HistoryEntityType::mediaFile, record.id, target.title.id, payload, now);
    std::optional<std::string> previousState;
    // Set when rows were replaced, even if none of their files was left to trash. A plain import
    // stores no previous state, while the trashed paths are written in both cases, as an empty
    // list if need be.
    if (!replaced.empty()) previousState = previousStateJSON(PreviousState{replaced, trashed});
    const std::string trashedPaths = trashedPathsJSON(trashed);
    const std::vector<base::Uuid> episodeIDs = target.episodeIDs();
    const std::string sourceKey = admitted.sourceKey;
    auto clock = m_now;

    // Captures by value, so the write owns the data it uses while this coroutine is suspended.
    auto write = [=](core::SqlConnection& connection) {
        // The new file may take the path of a replaced one, so the old rows go first and two rows
        // never hold the same path side by side. The links and the receipt follow the rows whose
        // ids they carry.
        for (const base::Uuid& id : replacedList) core::deleteRecord<core::MediaFile>(connection, id);
        core::insertRecord(connection, record);
        for (const base::Uuid& episodeId : episodeIDs) {
            core::insertRecord(connection, core::MediaFileEpisode{record.id, episodeId});
        }
        core::insertRecord(connection, event);
        connection
            .cached(
                "INSERT INTO importReceipt (sourceKey, historyEventId, mediaFileId, previousState, trashedPaths, "
                "createdAt) VALUES (?, ?, ?, ?, ?, ?)")
            .bindAll(sourceKey, event.id, record.id, previousState, trashedPaths, clock())
            .run();
    };
    try {
        co_await m_database.writer()->write(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The file took its name already: it leaves for the Trash, and the replaced files come back.
        try {
            // The shared undo does not fit here, since the staged file has been committed under
            // its final name. The new file must leave before the restores, because a replaced file
            // may have had this very path.
            m_transfer->trash(destination);
        } catch (...) {
        }
        for (auto it = trashed.rbegin(); it != trashed.rend(); ++it) {
            try {
                m_transfer->restore(*it);
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    co_return ImportCoordinatorEvent::imported(destination, record.id, staged.method, replacedList);
}

}  // namespace pellora::engine
