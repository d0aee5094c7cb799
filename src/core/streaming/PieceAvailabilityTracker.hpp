#pragma once
// Holds the pieces of one torrent known to be held and the reads parked until their pieces
// arrive. Started by the first wait: it subscribes to the provider's finished pieces, then takes
// one snapshot, then follows the stream. When the stream ends, waits for missing pieces fail with
// StreamSourceError::unavailable; cancelling a waiting coroutine ends its wait with the
// cancellation error and leaves no waiter behind.
//
// A service owned by std::shared_ptr, its state on its own strand; waitFor resumes on the caller's
// executor. Destroying the tracker stops following the stream.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/strand.hpp>

#include "core/streaming/PieceAvailability.hpp"
#include "core/streaming/PieceAvailabilityProvider.hpp"
#include "core/streaming/PieceRange.hpp"

namespace pellora::core {

class PieceAvailabilityTracker : public std::enable_shared_from_this<PieceAvailabilityTracker> {
public:
    static std::shared_ptr<PieceAvailabilityTracker> create(asio::any_io_executor executor,
                                                            std::shared_ptr<PieceAvailabilityProvider> provider,
                                                            std::int64_t pieceCount);
    ~PieceAvailabilityTracker();

    // Returns when every piece of the range is held; throws StreamSourceError::unavailable or the
    // cancellation error. A range reaching outside the torrent waits until the stream ends.
    asio::awaitable<void> waitFor(PieceRange pieces);
    // How many pieces from the range's first on are known held, without a gap; from any thread
    // without waiting (0 until the first wait has started the tracker).
    std::int64_t heldRun(PieceRange pieces) const noexcept;

private:
    // Resumes one parked wait, once: the waiting coroutine's handler and the tracked work of its
    // executor move out with the resumption (base::postHome), so that work is let go on the waiter's
    // own context after it has run, never on the strand that resumed it.
    class Completion {
    public:
        template <class Handler>
        explicit Completion(Handler handler);
        void operator()(std::exception_ptr error);

    private:
        struct Resumption {
            virtual ~Resumption() = default;
            virtual void resume(std::exception_ptr error) = 0;
        };
        template <class Handler>
        struct HandlerResumption;
        std::unique_ptr<Resumption> m_resumption;
    };
    struct Waiter {
        PieceRange pieces;
        Completion complete;
    };
    enum class Phase { idle, starting, live };

    PieceAvailabilityTracker(asio::any_io_executor executor, std::shared_ptr<PieceAvailabilityProvider> provider,
                             std::int64_t pieceCount);

    // On the strand.
    void addWaiter(std::uint64_t id, PieceRange pieces, Completion complete);
    void cancelWaiter(std::uint64_t id);
    bool isSatisfied(PieceRange pieces) const;
    void resumeSatisfiedWaiters();
    void markCompleted(base::PieceIndex piece);
    void publishHeld(std::int64_t piece);
    void finish();
    asio::awaitable<void> bootstrap();
    static asio::awaitable<void> consume(std::weak_ptr<PieceAvailabilityTracker> weak,
                                         base::AsyncQueue<base::PieceIndex> stream);

    asio::strand<asio::any_io_executor> m_strand;
    std::shared_ptr<PieceAvailabilityProvider> m_provider;
    PieceAvailability m_availability;
    // The held pieces again, one bit each, written on the strand and read by heldRun anywhere.
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_heldBits;
    std::size_t m_heldWords = 0;
    std::unordered_map<std::uint64_t, Waiter> m_waiters;
    std::atomic<std::uint64_t> m_nextID{0};
    bool m_finished = false;
    Phase m_phase = Phase::idle;
    std::shared_ptr<asio::cancellation_signal> m_stopConsumer = std::make_shared<asio::cancellation_signal>();
};

}  // namespace pellora::core
