/*
 * Tests reading a file while its pieces are still arriving, and reading one that is already
 * complete. A FakePieceProvider stands for the download: the test marks pieces complete, and the
 * growing source answers a read once the pieces under it are held. Reads start as coroutines on a
 * thread pool and hand back futures, so a test can leave one parked, change the provider's state,
 * and then collect the bytes or the error. Expected data comes from patternBytes, whose content
 * depends on the file offset, so bytes from the wrong place show up.
 */
#include "core/streaming/FileByteSource.hpp"
#include "core/streaming/GrowingFileByteSource.hpp"
#include "core/streaming/support/FakePieceProvider.hpp"
#include "core/streaming/support/StreamTestSupport.hpp"

#include <future>
#include <string>

#include <gtest/gtest.h>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/strand.hpp>

#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

using test::FakePieceProvider;

std::string text(const ByteBuffer& bytes) { return {bytes.begin(), bytes.end()}; }

// Waits for the read and returns its error as a value for comparison. An exception of another type
// passes through to the test. The final throw stands outside the try block, so it cannot be
// mistaken for the awaited error. The future is used up by the call.
template <class Error>
Error failureOf(std::future<ByteBuffer>& result) {
    try {
        result.get();
    } catch (const Error& error) {
        return error;
    }
    throw std::runtime_error("the read did not fail as expected");
}

// A torrent of 1,000-byte pieces holding one 2,500-byte file at offset 1,500 (pieces 1 to 3; the
// file ends inside piece 3, which the next file shares).
class GrowingFileByteSourceTest : public ::testing::Test {
protected:
    // The map's numbers are piece size, torrent size, file offset and file size. A file offset
    // plus 1,500 is the torrent offset, so file bytes 0 to 499 lie in piece 1, 500 to 1499 in
    // piece 2 and 1500 to 2499 in piece 3. Pieces 0 and 4 hold nothing of this file.
    GrowingFileByteSourceTest()
        : m_map(*PieceMap::make(1000, 5000, 1500, 2500)), m_provider(std::make_shared<FakePieceProvider>(5)) {
        m_provider->writeInto(m_dir / "episode.mkv", m_map);
        m_source = std::make_shared<GrowingFileByteSource>(m_pool.get_executor(), m_dir / "episode.mkv", std::nullopt,
                                                           m_map, m_provider);
    }
    ~GrowingFileByteSourceTest() override {
        // The source's tracker stops following the provider when it goes.
        m_source.reset();
        // Waits for the handlers still queued while the provider and the directory exist.
        m_pool.join();
    }

    // Starts the read on the strand and returns at once. Calling get() on the future waits for the
    // result and rethrows the read's exception.
    std::future<ByteBuffer> read(std::int64_t offset, std::int64_t length) {
        return asio::co_spawn(m_strand, m_source->read(offset, length), asio::use_future);
    }
    std::future<ByteBuffer> cancellableRead(asio::cancellation_signal& signal, std::int64_t offset,
                                            std::int64_t length) {
        return asio::co_spawn(m_strand, m_source->read(offset, length),
                              asio::bind_cancellation_slot(signal.slot(), asio::use_future));
    }
    // Emits on the strand that runs the read, as the signal must not be used from two threads at
    // once. The signal is captured by reference and has to live until the posted call has run.
    void cancel(asio::cancellation_signal& signal) {
        asio::post(m_strand, [&signal] { signal.emit(asio::cancellation_type::terminal); });
    }
    // Returns once the tracker has started (the first waiter is parked from then on).
    void waitForStart() {
        while (m_provider->snapshots() == 0) std::this_thread::yield();
    }

    // Member order matters: the directory is destroyed last, after the pool whose threads may read
    // from it, and the strand is built from the pool and so must follow it.
    pellora::test::TempDir m_dir;
    asio::thread_pool m_pool{2};
    asio::strand<asio::any_io_executor> m_strand{asio::make_strand(m_pool.get_executor())};
    PieceMap m_map;
    std::shared_ptr<FakePieceProvider> m_provider;
    std::shared_ptr<GrowingFileByteSource> m_source;
};

TEST_F(GrowingFileByteSourceTest, AnswersReadsOutsideTheFileWithoutWaiting) {
    EXPECT_EQ(m_source->length(), 2500);
    EXPECT_EQ(m_source->contentType(), "video/x-matroska");
    EXPECT_TRUE(read(2500, 10).get().empty());
    EXPECT_TRUE(read(2501, 10).get().empty());
    EXPECT_TRUE(read(0, 0).get().empty());
    auto negative = read(-1, 10);
    EXPECT_EQ(failureOf<StreamSourceError>(negative), StreamSourceError::invalidRange());
    // No subscription means that these reads were settled from the offsets alone, without starting
    // to follow the provider.
    EXPECT_EQ(m_provider->subscriptions(), 0);
}

// File offset 2400 is torrent offset 3900, and the 500 requested bytes are cut to the 100 that
// remain, so the read must finish with pieces 1 and 2 still missing.
TEST_F(GrowingFileByteSourceTest, WaitsOnlyForThePiecesOfTheRead) {
    auto tail = read(2400, 500);  // the last 100 bytes: piece 3 only
    waitForStart();
    m_provider->complete(3);
    EXPECT_EQ(text(tail.get()), test::patternBytes(2400, 100));
    EXPECT_EQ(m_provider->subscriptions(), 1);

    auto head = read(0, 600);  // pieces 1 and 2
    m_provider->complete(1);
    // Piece 1 is reported twice. The repeat must not be counted in place of piece 2, which the
    // read of bytes 0 to 599 also needs, since byte 500 is the first one in it.
    m_provider->complete(1);
    m_provider->complete(2);
    EXPECT_EQ(text(head.get()), test::patternBytes(0, 600));
}

// The pieces are complete before the first read, so no later update will announce them and the
// source has to learn of them from the snapshot.
TEST_F(GrowingFileByteSourceTest, ServesHeldPiecesFromTheSnapshot) {
    for (int piece = 0; piece < 5; ++piece) m_provider->complete(piece);
    EXPECT_EQ(text(read(0, 3000).get()), test::patternBytes(0, 2500));
}

TEST_F(GrowingFileByteSourceTest, SeesAPieceFinishedWhileTheSnapshotIsTaken) {
    // Completes piece 2, which holds file bytes 1000 to 1099, at the moment between the snapshot
    // and the updates. If the source lost it there, the read would wait forever. The hook captures
    // a raw pointer, because a shared one stored in the provider would make it own itself.
    m_provider->onSnapshot([provider = m_provider.get()] { provider->complete(2); });
    EXPECT_EQ(text(read(1000, 100).get()), test::patternBytes(1000, 100));
}

// Both reads wait for piece 1. It is completed after the cancelled read has reported its error, so
// the data cannot win the race against the cancellation.
TEST_F(GrowingFileByteSourceTest, CancelsOneParkedReadAndKeepsTheOther) {
    asio::cancellation_signal signal;
    auto cancelled = cancellableRead(signal, 0, 100);
    auto kept = read(0, 100);
    waitForStart();
    cancel(signal);
    const auto error = failureOf<std::system_error>(cancelled);
    EXPECT_EQ(error.code(), asio::error::operation_aborted);
    m_provider->complete(1);
    EXPECT_EQ(text(kept.get()), test::patternBytes(0, 100));
}

// Once the stream ends, missing pieces will not come. The parked read of piece 2 fails, bytes 0 to
// 399 from the held piece 1 are still served, and a new read in piece 3 fails instead of parking.
TEST_F(GrowingFileByteSourceTest, FailsMissingReadsOnceTheStreamEnds) {
    m_provider->complete(1);
    auto pending = read(600, 100);  // piece 2, missing
    waitForStart();
    m_provider->finishStream();
    EXPECT_EQ(failureOf<StreamSourceError>(pending), StreamSourceError::unavailable());
    EXPECT_EQ(text(read(0, 400).get()), test::patternBytes(0, 400));
    auto later = read(2000, 10);
    EXPECT_EQ(failureOf<StreamSourceError>(later), StreamSourceError::unavailable());
}

// Bytes 600 to 1599 are torrent offsets 2100 to 3099, which lie in pieces 2 and 3, recorded as the
// half-open range {2, 4}. The negative offset, the empty length and the length whose end exceeds
// 64 bits add no entry of their own. Waiting for each call keeps them in order.
TEST_F(GrowingFileByteSourceTest, HandsThePiecesOfAHintToTheProvider) {
    asio::co_spawn(m_strand, m_source->prioritize(-1, 10), asio::use_future).get();
    asio::co_spawn(m_strand, m_source->prioritize(0, 0), asio::use_future).get();
    asio::co_spawn(m_strand, m_source->prioritize(600, INT64_MAX), asio::use_future).get();
    asio::co_spawn(m_strand, m_source->prioritize(600, 1000), asio::use_future).get();
    EXPECT_EQ(m_provider->prioritized(), (std::vector<PieceRange>{{2, 4}}));
}

// All pieces are held, so the missing file is the one obstacle. The first read fails with ENOENT,
// and the second succeeds on the same source, which shows that a failed open is tried again.
TEST(GrowingFileByteSource, OpensAFileThatAppearsLate) {
    pellora::test::TempDir dir;
    asio::thread_pool pool(2);
    const PieceMap map = *PieceMap::make(100, 300, 0, 300);
    auto provider = std::make_shared<FakePieceProvider>(3);
    for (int piece = 0; piece < 3; ++piece) provider->complete(piece);
    auto source =
        std::make_shared<GrowingFileByteSource>(pool.get_executor(), dir / "late.mp4", std::nullopt, map, provider);
    auto first = asio::co_spawn(pool, source->read(0, 10), asio::use_future);
    EXPECT_EQ(failureOf<StreamSourceError>(first), StreamSourceError::fileUnavailable(ENOENT));
    test::writePatternFile(dir / "late.mp4", 300);
    EXPECT_EQ(text(asio::co_spawn(pool, source->read(290, 100), asio::use_future).get()), test::patternBytes(290, 10));
    source.reset();
    pool.join();
}

TEST(FileByteSource, ReadsACompleteFile) {
    pellora::test::TempDir dir;
    test::writePatternFile(dir / "movie.MKV", 5000);
    asio::thread_pool pool(1);
    auto source = std::make_shared<FileByteSource>(dir / "movie.MKV");
    EXPECT_EQ(source->length(), 5000);
    EXPECT_EQ(source->contentType(), "video/x-matroska");
    EXPECT_EQ(text(asio::co_spawn(pool, source->read(4990, 100), asio::use_future).get()),
              test::patternBytes(4990, 10));
    EXPECT_TRUE(asio::co_spawn(pool, source->read(5000, 1), asio::use_future).get().empty());
    // A buffer handed back is filled where it is: no allocation per chunk.
    ByteBuffer first = asio::co_spawn(pool, source->read(0, 4096), asio::use_future).get();
    // The address is noted before the buffer is moved. A buffer that held 4,096 bytes has room for
    // 1,000, so the same storage can be reused.
    const std::uint8_t* const where = first.data();
    const ByteBuffer again =
        asio::co_spawn(pool, source->readInto(100, 1000, std::move(first)), asio::use_future).get();
    EXPECT_EQ(again.data(), where);
    EXPECT_EQ(text(again), test::patternBytes(100, 1000));
    // A complete file must exist when the source is built, so the constructor throws, while the
    // growing source reports a missing file when it is read.
    EXPECT_THROW(FileByteSource(dir / "missing.mp4"), StreamSourceError);
    EXPECT_EQ(FileByteSource(dir / "movie.MKV", "video/other").contentType(), "video/other");
    pool.join();
}

TEST(StreamByteSource, NamesContentTypesByExtension) {
    // The case of the extension does not matter. Names with no extension, with nothing after the
    // dot, or with an extension that is not known get the general type application/octet-stream.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.MKV", "video/x-matroska"},
        {"a.m4v", "video/mp4"},
        {"dir.x/a.ts", "video/mp2t"},
        {"a.opus", "audio/ogg"},
        {"a.srt", "application/x-subrip"},
        {"noextension", "application/octet-stream"},
        {"a.tar.gz", "application/octet-stream"},
        {"a.", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(contentTypeForFileName(name), type) << name;
}

}  // namespace
}  // namespace pellora::core
