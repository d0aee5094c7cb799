/*
 * Collects the stored paths of a title, or of one of its episodes, newest first in a single
 * database read, then probes the disk in that order and returns the first path that qualifies.
 */
#include "core/library/LocalMediaResolver.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "core/records/db/SqlConnection.hpp"

namespace pellora::core {

asio::awaitable<std::optional<std::filesystem::path>> LocalMediaResolver::file(base::Uuid titleId,
                                                                               std::optional<base::Uuid> episodeId) {
    const std::vector<std::string> paths = co_await m_database.writer()->read([titleId, episodeId](SqlConnection& c) {
        SqlStatement& statement =
            episodeId ? c.cached(
                            "SELECT mediaFile.path FROM mediaFile\n"
                            "JOIN mediaFileEpisode ON mediaFileEpisode.mediaFileId = mediaFile.id\n"
                            "WHERE mediaFile.titleId = ? AND mediaFileEpisode.episodeId = ?\n"
                            "ORDER BY mediaFile.importedAt DESC, mediaFile.createdAt DESC, mediaFile.id DESC")
                      : c.cached(
                            "SELECT path FROM mediaFile WHERE titleId = ? "
                            "ORDER BY importedAt DESC, createdAt DESC, id DESC");
        statement.bindAll(titleId);
        // The title's id fills the first placeholder of both queries; only the episode query has a
        // second.
        if (episodeId) SqlCodec<base::Uuid>::bind(statement, 2, *episodeId);
        std::vector<std::string> found;
        while (statement.step()) found.push_back(statement.column<std::string>(0));
        // The statement is cached for later calls, so it is reset once its rows are copied out.
        statement.reset();
        return found;
    });
    for (const std::string& path : paths) {
        // With an error code the check does not throw: a path that cannot be examined is skipped
        // and the next older file gets its turn.
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
            co_return std::filesystem::path(path);
        }
    }
    co_return std::nullopt;
}

}  // namespace pellora::core
