#pragma once
// The download manager's completion sink: for a finished managed torrent it checks that the
// download still belongs to a library title, reads the torrent's file list, decides which library
// item each downloaded file is, has the importer import it at once and answers whether the download
// now counts as imported. Stateless; calls may overlap.

#include <functional>
#include <memory>

#include <asio/awaitable.hpp>

#include "core/import/CompletedDownload.hpp"
#include "core/library/Episode.hpp"
#include "core/library/LibraryRepository.hpp"
#include "core/library/Title.hpp"
#include "engine/downloads/DownloadCompletion.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentMetadata.hpp"

namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::engine {

class ManagedDownloadImportSink final : public DownloadCompletionSink {
public:
    using MetadataProvider = std::function<asio::awaitable<torrent::TorrentMetadata>(torrent::TorrentID)>;

    ManagedDownloadImportSink(std::shared_ptr<torrent::TorrentSession> session,
                              std::shared_ptr<ImportCoordinator> importer,
                              std::shared_ptr<core::LibraryRepository> library);
    ManagedDownloadImportSink(MetadataProvider metadataProvider, std::shared_ptr<ImportCoordinator> importer,
                              std::shared_ptr<core::LibraryRepository> library);

    asio::awaitable<bool> completed(DownloadCompletion completion) override;

    // The download the importer is given: one file per downloaded torrent file, with its target.
    static core::CompletedDownload completedDownload(const DownloadCompletion& completion, const core::Title& title,
                                                     const std::vector<core::Episode>& episodes,
                                                     const torrent::TorrentMetadata& metadata);
    // Whether the importer's events make the download count as imported.
    static bool countsAsImported(const std::vector<ImportCoordinatorEvent>& events);

private:
    MetadataProvider m_metadataProvider;
    std::shared_ptr<ImportCoordinator> m_importer;
    std::shared_ptr<core::LibraryRepository> m_library;
};

}  // namespace pellora::engine
