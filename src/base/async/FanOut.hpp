#pragma once
// One publisher, any number of subscribers: each subscriber gets an AsyncQueue of its own, which
// may start with a replay (the latest value, or a bounded history of chosen values) and then
// carries every later value. Publishing never waits for a subscriber: each queue buffers by the
// fan-out's policy, and a subscriber whose stream ends (it stops, or the fan-out finishes it)
// leaves. Every member is thread-safe; one mutex guards the bookkeeping and no queue is offered a
// value or finished while it is held (a new subscription's replay excepted, which cannot block).
// A subscription holds the fan-out's state only weakly, so a stream that outlives its fan-out
// keeps nothing alive and simply ends.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/async/AsyncQueue.hpp"

namespace pellora::base {

template <class T>
class FanOut {
public:
    // What a new subscriber receives before the values published after it joined.
    struct Replay {
        enum class Kind { none, latest, history };
        Kind kind = Kind::none;
        std::size_t limit = 0;
        std::function<bool(const T&)> accepts;

        static Replay none() { return {}; }
        // The latest published value, when there is one.
        static Replay latest() { return {Kind::latest, 0, nullptr}; }
        // The newest `limit` published values that `accepts` took (every value without it), oldest
        // first.
        static Replay history(std::size_t limit, std::function<bool(const T&)> accepts = nullptr) {
            return {Kind::history, limit, std::move(accepts)};
        }
    };

    explicit FanOut(Buffering buffering = Buffering::unbounded(), Replay replay = Replay::none())
        : m_shared(std::make_shared<Shared>()), m_buffering(buffering), m_replay(std::move(replay)) {}
    FanOut(const FanOut&) = delete;
    FanOut& operator=(const FanOut&) = delete;

    // A new subscriber's stream. A finished fan-out hands out a stream that has ended, with no replay.
    AsyncQueue<T> subscribe() {
        auto [queue, producer] = AsyncQueue<T>::create(m_buffering);
        std::uint64_t id = 0;
        bool finished = false;
        {
            std::lock_guard lock(m_shared->mutex);
            finished = m_shared->finished;
            if (!finished) {
                if (m_replay.kind == Replay::Kind::history) {
                    for (const T& value : m_shared->history) producer.push(value);
                } else if (m_replay.kind == Replay::Kind::latest && m_shared->latest) {
                    producer.push(*m_shared->latest);
                }
                id = m_shared->nextID++;
                m_shared->subscribers.emplace(id, producer);
            }
        }
        if (finished) {
            producer.finish();
        } else {
            // Set outside the lock: on a stream that has ended already the hook runs at once.
            producer.onTermination([weak = std::weak_ptr<Shared>(m_shared), id](Termination) {
                if (auto shared = weak.lock()) shared->remove(id);
            });
        }
        return std::move(queue);
    }

    // Offers the value to every current subscriber. A fan-out that replays also keeps it as the
    // latest (and in the history when it qualifies), after `finish` too; one that does not keeps
    // nothing it has published.
    void publish(const T& value) {
        std::vector<Producer> targets;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_replay.kind != Replay::Kind::none) m_shared->latest = value;
            if (m_replay.kind == Replay::Kind::history && m_replay.limit > 0 &&
                (!m_replay.accepts || m_replay.accepts(value))) {
                m_shared->history.push_back(value);
                while (m_shared->history.size() > m_replay.limit) m_shared->history.pop_front();
            }
            targets.reserve(m_shared->subscribers.size());
            for (const auto& [id, producer] : m_shared->subscribers) targets.push_back(producer);
        }
        for (const auto& producer : targets) producer.push(value);
    }

    // Ends every current subscription; later subscriptions are still taken.
    void finishSubscriptions() { finishAll(false); }
    // Ends every subscription and refuses later ones (they end at once). Idempotent.
    void finish() { finishAll(true); }

    // The latest published value, when the fan-out replays.
    std::optional<T> latest() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->latest;
    }
    std::size_t subscriberCount() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->subscribers.size();
    }
    bool isFinished() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->finished;
    }

private:
    using Producer = typename AsyncQueue<T>::Producer;

    struct Shared {
        mutable std::mutex mutex;
        std::uint64_t nextID = 0;
        std::unordered_map<std::uint64_t, Producer> subscribers;
        std::optional<T> latest;
        std::deque<T> history;
        bool finished = false;

        void remove(std::uint64_t id) {
            std::optional<Producer> gone;  // released after the lock
            std::lock_guard lock(mutex);
            const auto found = subscribers.find(id);
            if (found == subscribers.end()) return;
            gone.emplace(std::move(found->second));
            subscribers.erase(found);
        }
    };

    void finishAll(bool refuseLater) {
        std::unordered_map<std::uint64_t, Producer> ending;
        {
            std::lock_guard lock(m_shared->mutex);
            if (refuseLater) m_shared->finished = true;
            ending.swap(m_shared->subscribers);
        }
        for (const auto& [id, producer] : ending) producer.finish();
    }

    std::shared_ptr<Shared> m_shared;
    const Buffering m_buffering;
    const Replay m_replay;
};

}  // namespace pellora::base
