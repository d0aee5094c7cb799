#pragma once
// The importer's settings, per-file events, errors, resolved targets and undo state: plain values
// shared by the import coordinator and its callers.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.hpp"
#include "base/Uuid.hpp"
#include "core/import/FileTransfer.hpp"
#include "core/library/Episode.hpp"
#include "core/library/MediaFile.hpp"
#include "core/library/Title.hpp"
#include "core/naming/NamingConfig.hpp"
#include "core/packs/EpisodeRef.hpp"

namespace pellora::engine {

// Read afresh at every step of an import that needs a value, so a change applies from the next step.
struct ImportCoordinatorConfiguration {
    core::NamingConfig naming;
    core::FileTransferStrategy transferStrategy = core::FileTransferStrategy::automatic;
    bool keepSeeding = true;  // the source stays where it is: the torrent seeds on
    std::chrono::milliseconds probeTimeout{30'000};
    double minimumDurationSeconds = 30.0;  // shortest video accepted

    // The values the application runs with.
    static ImportCoordinatorConfiguration standard();
    // The standard values with a minimum duration below the demo's short clips, so that what the
    // demo streams becomes a library file; a real library keeps the standard minimum.
    static ImportCoordinatorConfiguration demo();
};

// The outcome of one file of a download.
struct ImportCoordinatorEvent {
    enum class Kind { imported, skipped, failed };

    Kind kind = Kind::skipped;
    // `imported`: the library file; otherwise the file's path exactly as it was handed in.
    std::string path;
    // `skipped` and `failed`: the sentence saying why.
    std::string reason;
    // `imported` only.
    base::Uuid mediaFileID;
    core::FileTransferMethod method = core::FileTransferMethod::copy;
    std::vector<base::Uuid> replaced;  // the media files the import replaced, in no particular order

    static ImportCoordinatorEvent imported(std::filesystem::path path, base::Uuid mediaFileID,
                                           core::FileTransferMethod method, std::vector<base::Uuid> replaced);
    static ImportCoordinatorEvent skipped(std::string path, std::string reason);
    static ImportCoordinatorEvent failed(std::string path, std::string reason);

    friend bool operator==(const ImportCoordinatorEvent&, const ImportCoordinatorEvent&) = default;
};

class ImportCoordinatorError : public base::Error {
public:
    enum class Kind {
        unknownTitle,
        unmappedEpisode,
        invalidSource,
        unsafePath,
        inconsistentEpisodeTargets,
        notAnUpgrade,
        occupiedDestination,
        missingUndoReceipt,
        invalidUndoReceipt,
    };

    static ImportCoordinatorError unknownTitle(base::Uuid titleID);
    static ImportCoordinatorError unmappedEpisode(core::EpisodeRef ref);
    static ImportCoordinatorError invalidSource();
    static ImportCoordinatorError unsafePath();
    static ImportCoordinatorError inconsistentEpisodeTargets();
    static ImportCoordinatorError notAnUpgrade();
    static ImportCoordinatorError occupiedDestination();
    static ImportCoordinatorError missingUndoReceipt();
    static ImportCoordinatorError invalidUndoReceipt();

    Kind kind() const noexcept { return m_kind; }
    const base::Uuid& titleID() const noexcept { return m_titleID; }
    const core::EpisodeRef& episode() const noexcept { return m_episode; }

    friend bool operator==(const ImportCoordinatorError& a, const ImportCoordinatorError& b) {
        return a.m_kind == b.m_kind && a.m_titleID == b.m_titleID && a.m_episode == b.m_episode;
    }

private:
    ImportCoordinatorError(Kind kind, std::string message);
    Kind m_kind;
    base::Uuid m_titleID;
    core::EpisodeRef m_episode;
};

// The resolved title and episodes of one imported file; a movie has no episodes.
struct ImportTargetResolution {
    core::Title title;
    std::vector<core::Episode> episodes;

    std::vector<base::Uuid> episodeIDs() const;
};

// One media file an import replaced (or may replace): its row as it was and its episode links.
struct PreviousFile {
    core::MediaFile record;
    std::vector<base::Uuid> episodeIDs;

    friend bool operator==(const PreviousFile&, const PreviousFile&) = default;
};

// The undo state of an import that replaced files: the removed rows, and those of their files that
// went to the Trash, in the order they went.
struct PreviousState {
    std::vector<PreviousFile> files;
    std::vector<core::TrashedFile> trashed;

    friend bool operator==(const PreviousState&, const PreviousState&) = default;
};

}  // namespace pellora::engine
