#pragma once
// A piece-availability provider the test drives: it reports pieces as the test completes them, and
// can write each piece's bytes into the file as it completes, so the file really grows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/streaming/PieceAvailabilityProvider.hpp"
#include "core/streaming/PieceMap.hpp"

namespace pellora::test {

class FakePieceProvider final : public core::PieceAvailabilityProvider {
public:
    explicit FakePieceProvider(std::int64_t pieceCount);

    asio::awaitable<core::PieceAvailability> snapshot() override;
    base::AsyncQueue<base::PieceIndex> completedPieces() override;
    asio::awaitable<void> prioritize(core::PieceRange pieces) override;

    // Marks a piece held (writing its bytes first when a file is attached) and reports it.
    void complete(std::int64_t piece);
    // Ends every stream of finished pieces.
    void finishStream();
    // As pieces complete, their part of the file is written into `path`: bytes of the test pattern,
    // or of the `content` file when one is given.
    void writeInto(std::filesystem::path path, core::PieceMap map,
                   std::optional<std::filesystem::path> content = std::nullopt);
    // Completing the pieces of every prioritised range at once, as a fast swarm would.
    void grantOnPrioritize() { m_grant = true; }
    // Runs inside snapshot(), after the snapshot was taken: what it completes is not in it.
    void onSnapshot(std::function<void()> hook) { m_onSnapshot = std::move(hook); }

    int subscriptions() const;
    int snapshots() const;
    std::vector<core::PieceRange> prioritized() const;

private:
    mutable std::mutex m_mutex;
    core::PieceAvailability m_held;
    std::vector<base::AsyncQueue<base::PieceIndex>::Producer> m_streams;
    std::vector<core::PieceRange> m_prioritized;
    std::optional<std::filesystem::path> m_file;
    std::optional<core::PieceMap> m_map;
    std::optional<std::filesystem::path> m_content;
    std::function<void()> m_onSnapshot;
    bool m_grant = false;
    int m_subscriptions = 0;
    int m_snapshots = 0;
};

}  // namespace pellora::test
