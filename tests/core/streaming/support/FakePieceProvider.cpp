/*
 * Plays a source of finished pieces, with the test deciding when a piece is finished. complete()
 * is the centre: it writes the piece's bytes, marks it held and pushes its index to the streams
 * handed out by completedPieces(), while prioritize() can call it for a whole range. One mutex
 * guards the held set, the streams, the recorded ranges and the counters. It isn't recursive, so
 * the code releases it before running the hook, calling complete() or pushing.
 */
#include "core/streaming/support/FakePieceProvider.hpp"

#include <fstream>

#include "core/streaming/support/StreamTestSupport.hpp"

namespace pellora::test {

FakePieceProvider::FakePieceProvider(std::int64_t pieceCount) : m_held(pieceCount) {}

asio::awaitable<core::PieceAvailability> FakePieceProvider::snapshot() {
    core::PieceAvailability held;
    {
        const std::lock_guard lock(m_mutex);
        ++m_snapshots;
        held = m_held;
    }
    if (m_onSnapshot) m_onSnapshot();  // what finishes now is not in the snapshot
    co_return held;
}

// A new stream starts empty: pieces already held are not replayed, so a consumer learns of those
// from snapshot().
base::AsyncQueue<base::PieceIndex> FakePieceProvider::completedPieces() {
    auto [consumer, producer] = base::AsyncQueue<base::PieceIndex>::create();
    const std::lock_guard lock(m_mutex);
    ++m_subscriptions;
    m_streams.push_back(producer);
    return std::move(consumer);
}

asio::awaitable<void> FakePieceProvider::prioritize(core::PieceRange pieces) {
    bool grant = false;
    {
        const std::lock_guard lock(m_mutex);
        m_prioritized.push_back(pieces);
        grant = m_grant;
    }
    if (grant) {
        for (std::int64_t piece = pieces.lowerBound; piece < pieces.upperBound; ++piece) complete(piece);
    }
    co_return;
}

void FakePieceProvider::writeInto(std::filesystem::path path, core::PieceMap map,
                                  std::optional<std::filesystem::path> content) {
    const std::lock_guard lock(m_mutex);
    // complete() opens this file for reading and writing, a mode that fails on a missing file, so
    // an empty one is made first.
    if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary).close();
    m_file = std::move(path);
    m_map = map;
    m_content = std::move(content);
}

void FakePieceProvider::complete(std::int64_t piece) {
    std::vector<base::AsyncQueue<base::PieceIndex>::Producer> streams;
    {
        const std::lock_guard lock(m_mutex);
        // A piece completed twice is written and reported once.
        if (m_held.contains(base::PieceIndex{piece})) return;
        if (m_file && m_map) {
            const core::ByteRange part = m_map->fileByteRange(piece);
            if (!part.empty()) {
                // Opening with in and out keeps the bytes other pieces wrote; out alone would
                // truncate the file. The stream closes before the piece is marked held, so a
                // reader told of the piece finds its bytes in the file.
                std::fstream out(*m_file, std::ios::binary | std::ios::in | std::ios::out);
                out.seekp(part.lowerBound);
                if (m_content) {
                    std::ifstream in(*m_content, std::ios::binary);
                    std::string bytes(static_cast<std::size_t>(part.size()), '\0');
                    in.seekg(part.lowerBound);
                    in.read(bytes.data(), part.size());
                    out << bytes;
                } else {
                    out << patternBytes(part.lowerBound, part.size());
                }
            }
        }
        m_held.insert(base::PieceIndex{piece});
        streams = m_streams;
    }
    for (const auto& stream : streams) stream.push(base::PieceIndex{piece});
}

void FakePieceProvider::finishStream() {
    std::vector<base::AsyncQueue<base::PieceIndex>::Producer> streams;
    {
        const std::lock_guard lock(m_mutex);
        streams = std::move(m_streams);
        m_streams.clear();
    }
    for (const auto& stream : streams) stream.finish();
}

int FakePieceProvider::subscriptions() const {
    const std::lock_guard lock(m_mutex);
    return m_subscriptions;
}

int FakePieceProvider::snapshots() const {
    const std::lock_guard lock(m_mutex);
    return m_snapshots;
}

std::vector<core::PieceRange> FakePieceProvider::prioritized() const {
    const std::lock_guard lock(m_mutex);
    return m_prioritized;
}

}  // namespace pellora::test
