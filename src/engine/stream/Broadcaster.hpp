#pragma once
// A multicast hub: one owner publishes values, any number of consumers subscribe, and each gets an
// AsyncQueue of its own that starts with a replay (the latest value, or a bounded history of
// selected values) and then carries every later value. Publishing never waits for a consumer:
// each subscriber's queue buffers by the hub's policy. Every member is thread-safe; one mutex
// guards the bookkeeping and no queue is offered a value or finished while it is held (replays
// of a new subscription excepted, which cannot block). A subscription's termination hook holds
// the hub's state weakly, so a stream that outlives its hub keeps nothing alive.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Uuid.hpp"
#include "base/async/AsyncQueue.hpp"

namespace pellora::engine {

template <class T>
class Broadcaster {
public:
    // With `replayLimit` above 0 a new subscriber receives the newest `replayLimit` published
    // values that `shouldReplay` accepted, oldest first (and `replayLatest` is ignored); otherwise,
    // with `replayLatest`, the latest published value when there is one.
    Broadcaster(bool replayLatest, std::int64_t replayLimit, std::function<bool(const T&)> shouldReplay,
                base::Buffering policy)
        : m_shared(std::make_shared<Shared>()),
          m_replayLatest(replayLatest),
          m_replayLimit(replayLimit),
          m_shouldReplay(shouldReplay ? std::move(shouldReplay) : std::function<bool(const T&)>([](const T&) { return true; })),
          m_policy(policy) {}
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;

    // Subscribes. A hub that has finished hands out a stream that has ended, with no replay.
    base::AsyncQueue<T> stream() {
        const base::Uuid id = base::Uuid::random();
        auto [queue, producer] = base::AsyncQueue<T>::create(m_policy);
        bool finished = false;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->finished) {
                finished = true;
            } else {
                if (m_replayLimit > 0) {
                    for (const T& value : m_shared->replay) producer.push(value);
                } else if (m_replayLatest && m_shared->latest) {
                    producer.push(*m_shared->latest);
                }
                m_shared->subscribers.emplace(id, producer);
            }
        }
        if (finished) {
            producer.finish();
        } else {
            producer.onTermination([weak = std::weak_ptr<Shared>(m_shared), id](base::Termination) {
                if (auto shared = weak.lock()) shared->remove(id);
            });
        }
        return std::move(queue);
    }

    // Offers the value to every current subscriber, and keeps it as the latest (and in the replay
    // history when it qualifies).
    void publish(const T& value) {
        std::vector<typename base::AsyncQueue<T>::Producer> targets;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->latest = value;
            if (m_replayLimit > 0 && m_shouldReplay(value)) {
                m_shared->replay.push_back(value);
                while (static_cast<std::int64_t>(m_shared->replay.size()) > m_replayLimit) m_shared->replay.pop_front();
            }
            targets.reserve(m_shared->subscribers.size());
            for (const auto& [id, producer] : m_shared->subscribers) targets.push_back(producer);
        }
        for (const auto& producer : targets) producer.push(value);
    }

    // Ends every subscription and refuses later ones (they end at once). Idempotent.
    void finish() {
        std::unordered_map<base::Uuid, typename base::AsyncQueue<T>::Producer> ending;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->finished = true;
            ending.swap(m_shared->subscribers);
        }
        for (const auto& [id, producer] : ending) producer.finish();
    }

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
    struct Shared {
        mutable std::mutex mutex;
        std::unordered_map<base::Uuid, typename base::AsyncQueue<T>::Producer> subscribers;
        std::optional<T> latest;
        std::deque<T> replay;
        bool finished = false;

        void remove(const base::Uuid& id) {
            std::optional<typename base::AsyncQueue<T>::Producer> gone;
            {
                std::lock_guard lock(mutex);
                const auto it = subscribers.find(id);
                if (it == subscribers.end()) return;
                gone.emplace(std::move(it->second));
                subscribers.erase(it);
            }
            // `gone` is released here, with no lock held.
        }
    };

    std::shared_ptr<Shared> m_shared;
    const bool m_replayLatest;
    const std::int64_t m_replayLimit;
    const std::function<bool(const T&)> m_shouldReplay;
    const base::Buffering m_policy;
};

}  // namespace pellora::engine
