/*
 * Parks coroutines until the torrent pieces they asked for are held, then wakes them with success,
 * failure or cancellation. A wait is posted to the strand, and the first one to be parked starts
 * the bootstrap, which subscribes, merges a snapshot and hands the stream to a consumer loop. Each
 * newly held piece goes into the strand's own set and is mirrored in atomic words, so the held run
 * can be read from other threads without the strand. The waiter map, the phase and the finished
 * flag are touched on the strand alone, which is why they need no lock.
 */
#include "core/streaming/PieceAvailabilityTracker.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/PostHome.hpp"
#include "core/streaming/StreamByteSource.hpp"

namespace pellora::core {
asio::awaitable<void> PieceAvailabilityProvider::prioritize(PieceRange) { co_return; }

std::shared_ptr<PieceAvailabilityTracker> PieceAvailabilityTracker::create(
    asio::any_io_executor executor, std::shared_ptr<PieceAvailabilityProvider> provider, std::int64_t pieceCount) {
    return std::shared_ptr<PieceAvailabilityTracker>(
        new PieceAvailabilityTracker(std::move(executor), std::move(provider), pieceCount));
}

// The word count rounds up, so 130 pieces need (130 + 63) / 64 = 3 words. A negative piece count
// is taken as 0 here and gives no words, so publishHeld then ignores each piece.
PieceAvailabilityTracker::PieceAvailabilityTracker(asio::any_io_executor executor,
                                                   std::shared_ptr<PieceAvailabilityProvider> provider,
                                                   std::int64_t pieceCount)
    : m_strand(asio::make_strand(executor)),
      m_provider(std::move(provider)),
      m_availability(pieceCount),
      m_heldWords(static_cast<std::size_t>(std::max<std::int64_t>(pieceCount, 0) + 63) / 64) {
    m_heldBits = std::make_unique<std::atomic<std::uint64_t>[]>(m_heldWords);
    for (std::size_t i = 0; i < m_heldWords; ++i) m_heldBits[i].store(0, std::memory_order_relaxed);
}

// Piece 70 lands in word 1, bit 6. The sign test is needed beside the word test, because -1 / 64
// is 0 and would pass as a valid word. The release store pairs with the acquire load in heldRun.
void PieceAvailabilityTracker::publishHeld(std::int64_t piece) {
    const auto word = static_cast<std::size_t>(piece / 64);
    if (piece < 0 || word >= m_heldWords) return;
    m_heldBits[word].fetch_or(std::uint64_t{1} << (piece % 64), std::memory_order_release);
}

// Counts whole runs of set bits a word at a time. With pieces 60 to 66 held, the range 62..<70
// takes 2 bits from word 0, which reaches its end, then 3 from word 1, where the gap at 67 stops
// the loop: the result is 5.
std::int64_t PieceAvailabilityTracker::heldRun(PieceRange pieces) const noexcept {
    const std::int64_t last = std::min<std::int64_t>(pieces.upperBound, static_cast<std::int64_t>(m_heldWords) * 64);
    std::int64_t piece = pieces.lowerBound;
    if (piece < 0) return 0;
    while (piece < last) {
        const std::uint64_t bits =
            m_heldBits[static_cast<std::size_t>(piece / 64)].load(std::memory_order_acquire) >> (piece % 64);
        const std::int64_t ones = std::countr_one(bits);
        const std::int64_t inWord = 64 - piece % 64;
        piece += std::min(ones, inWord);
        if (ones < inWord) break;
    }
    // The last word can carry the run past the range: 0..<3 in a fully held word moves piece to
    // 64, and the cap brings the answer back to 3.
    return std::min(piece, last) - pieces.lowerBound;
}

// Hides the handler's type behind Resumption, so waits with different handlers fit in one map. The
// tracked executor keeps the waiter's context from running out of work while the wait is parked.
template <class Handler>
struct PieceAvailabilityTracker::Completion::HandlerResumption final : Resumption {
    using Home = std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                                    asio::execution::outstanding_work.tracked))>;

    explicit HandlerResumption(Handler h)
        : home(asio::prefer(asio::get_associated_executor(h), asio::execution::outstanding_work.tracked)),
          handler(std::move(h)) {}

    void resume(std::exception_ptr error) override {
        base::postHome(std::move(home), [handler = std::move(handler), error]() mutable { std::move(handler)(error); });
    }

    // Must stay declared before handler: members are initialised in this order, and the executor
    // has to be read from the handler before it is moved away.
    Home home;
    Handler handler;
};

template <class Handler>
PieceAvailabilityTracker::Completion::Completion(Handler handler)
    : m_resumption(std::make_unique<HandlerResumption<Handler>>(std::move(handler))) {}

void PieceAvailabilityTracker::Completion::operator()(std::exception_ptr error) {
    // Taking the resumption out first makes a second call find null and do nothing.
    const std::unique_ptr<Resumption> once = std::move(m_resumption);
    if (once) once->resume(std::move(error));
}

// The posted lambda shares ownership of the signal, so the signal is still there when the strand
// gets to it after the tracker is gone.
PieceAvailabilityTracker::~PieceAvailabilityTracker() {
    // The consumer's cancellation is delivered on the strand, where the consumer runs.
    // (No waiter can be left: a parked wait keeps the tracker alive.)
    asio::post(m_strand, [signal = m_stopConsumer] { signal->emit(asio::cancellation_type::terminal); });
}

asio::awaitable<void> PieceAvailabilityTracker::waitFor(PieceRange pieces) {
    co_await base::checkCancellation();
    auto self = shared_from_this();
    auto initiate = [self, pieces](auto handler) {
        // The id is drawn before anything is posted, so the cancellation handler and the waiter
        // entry agree on the key.
        const std::uint64_t id = self->m_nextID.fetch_add(1);
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
            // A weak pointer, so a handler left in the slot does not keep the tracker alive. The
            // removal is posted because the waiter map belongs to the strand.
            slot.assign([weak = std::weak_ptr<PieceAvailabilityTracker>(self), id](asio::cancellation_type_t) {
                if (auto tracker = weak.lock()) {
                    asio::post(tracker->m_strand, [tracker, id] { tracker->cancelWaiter(id); });
                }
            });
        }
        // Resumed exactly once, always by a post to the waiting coroutine's executor.
        Completion complete(std::move(handler));
        asio::post(self->m_strand, [self, id, pieces, complete = std::move(complete)]() mutable {
            self->addWaiter(id, pieces, std::move(complete));
        });
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(initiate,
                                                                                           asio::use_awaitable);
}

// Before the live phase every wait is parked, even one for an empty range, since the held set is
// not filled yet. Once live, held pieces are tested before the finished flag, so a wait for pieces
// already held still succeeds after the stream has ended.
void PieceAvailabilityTracker::addWaiter(std::uint64_t id, PieceRange pieces, Completion complete) {
    if (m_phase == Phase::live) {
        if (pieces.empty() || isSatisfied(pieces)) {
            complete(nullptr);
            return;
        }
        if (m_finished) {
            complete(std::make_exception_ptr(StreamSourceError::unavailable()));
            return;
        }
    }
    m_waiters.emplace(id, Waiter{pieces, std::move(complete)});
    if (m_phase == Phase::idle) {
        // Set before the spawn, so further waits arriving during the snapshot only park and do not
        // start a second bootstrap.
        m_phase = Phase::starting;
        asio::co_spawn(m_strand, bootstrap(), asio::detached);
    }
}

void PieceAvailabilityTracker::cancelWaiter(std::uint64_t id) {
    const auto found = m_waiters.find(id);
    // The wait may have been completed before its cancellation reached the strand; the entry is
    // then gone and nothing is resumed twice.
    if (found == m_waiters.end()) return;
    Completion complete = std::move(found->second.complete);
    m_waiters.erase(found);
    complete(base::cancellationError());
}

bool PieceAvailabilityTracker::isSatisfied(PieceRange pieces) const {
    if (pieces.empty()) return true;
    // The bounds come first, so firstMissing is only asked about pieces inside this torrent.
    return pieces.lowerBound >= 0 && pieces.upperBound <= m_availability.pieceCount() &&
           !m_availability.firstMissing(pieces).has_value();
}

void PieceAvailabilityTracker::resumeSatisfiedWaiters() {
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (isSatisfied(it->second.pieces)) {
            Completion complete = std::move(it->second.complete);
            it = m_waiters.erase(it);
            complete(nullptr);
        } else {
            ++it;
        }
    }
}

void PieceAvailabilityTracker::markCompleted(base::PieceIndex piece) {
    if (m_availability.insert(piece)) {
        // Published before the waiters are resumed, so a reader woken by this piece already finds
        // it counted by heldRun.
        publishHeld(piece.value);
        resumeSatisfiedWaiters();
    }
}

// Reached when the snapshot fails or the stream ends. The flag stays set, so later waits for
// missing pieces fail in addWaiter instead of parking for good.
void PieceAvailabilityTracker::finish() {
    m_finished = true;
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto& [id, waiter] : waiters) waiter.complete(std::make_exception_ptr(StreamSourceError::unavailable()));
}

asio::awaitable<void> PieceAvailabilityTracker::bootstrap() {
    auto self = shared_from_this();
    // Subscribe first, so a piece finished while the snapshot is taken still arrives on the stream.
    base::AsyncQueue<base::PieceIndex> stream = m_provider->completedPieces();
    std::optional<PieceAvailability> snapshot;
    try {
        snapshot = co_await m_provider->snapshot();
    } catch (...) {
    }
    // The state below belongs to the strand, so the coroutine returns to it first, wherever the
    // snapshot finished.
    co_await asio::post(asio::bind_executor(m_strand, asio::use_awaitable));
    m_phase = Phase::live;
    // A snapshot that threw leaves this empty. The error itself is dropped, and the waiters see
    // unavailable instead.
    if (!snapshot) {
        finish();
        co_return;
    }
    // The provider's count may differ from ours; only indices known to both are merged.
    const std::int64_t shared = std::min(snapshot->pieceCount(), m_availability.pieceCount());
    for (std::int64_t i = 0; i < shared; ++i) {
        if (snapshot->contains(base::PieceIndex{i})) {
            m_availability.insert(base::PieceIndex{i});
            publishHeld(i);
        }
    }
    resumeSatisfiedWaiters();
    auto signal = m_stopConsumer;
    // The completion handler holds the signal, so the slot stays valid for as long as the consumer
    // runs. It also swallows the error with which a cancelled consumer ends.
    asio::co_spawn(m_strand, consume(weak_from_this(), std::move(stream)),
                   asio::bind_cancellation_slot(signal->slot(), [signal](const std::exception_ptr&) {}));
}

asio::awaitable<void> PieceAvailabilityTracker::consume(std::weak_ptr<PieceAvailabilityTracker> weak,
                                                        base::AsyncQueue<base::PieceIndex> stream) {
    for (;;) {
        const std::optional<base::PieceIndex> piece = co_await stream.next();
        // The strong pointer lives for one turn of the loop and is released before the next await,
        // so waiting on the stream never keeps the tracker alive.
        const auto self = weak.lock();
        if (!self) co_return;
        if (!piece) {
            self->finish();
            co_return;
        }
        self->markCompleted(*piece);
    }
}

}  // namespace pellora::core
