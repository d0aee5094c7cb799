#pragma once
// What anything that wants a title played hands to the player window: what to show, where the
// media comes from, where to start, the preparation statuses of a stream, the episodes to offer,
// and the five callbacks through which the player reports back. The player reads a request and
// never changes it. Callbacks are always called on the main thread, never after their session has
// closed (except the reports that closing itself makes).

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QString>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"
#include "base/async/AsyncQueue.hpp"
#include "ui/models/DisplayModels.hpp"
#include "ui/player/PlayerValues.hpp"

namespace pellora::app {

// Where the media comes from: an address playable now, or one still being prepared, resolved by an
// awaitable that the player calls once per load (again on every retry). A `base::Error` it throws
// shows its sentence; a cancellation shows nothing.
class PlayerSource {
public:
    using Resolver = std::function<asio::awaitable<base::Url>()>;

    static PlayerSource url(base::Url url) { return PlayerSource(std::move(url)); }
    static PlayerSource deferred(Resolver resolve) { return PlayerSource(std::move(resolve)); }

    const base::Url* immediate() const { return std::get_if<base::Url>(&m_value); }
    const Resolver* resolver() const { return std::get_if<Resolver>(&m_value); }

private:
    explicit PlayerSource(std::variant<base::Url, Resolver> value) : m_value(std::move(value)) {}
    std::variant<base::Url, Resolver> m_value;
};

using PlayerStatusFeed = base::AsyncQueue<ui::PlayerBufferingStatus>;

struct PlayerRequest {
    QString title;
    QString subtitle;  // may be empty
    std::optional<ui::Artwork> artwork;
    PlayerSource source = PlayerSource::url(base::Url());
    double startPosition = 0;  // seconds; used only above 0
    // The preparation statuses of a stream, read by the player alone; absent: none.
    std::shared_ptr<PlayerStatusFeed> statusUpdates;
    std::vector<ui::PlayerEpisode> episodes;
    std::optional<QString> currentEpisodeID;

    std::function<void(double position, std::optional<double> duration)> onPositionChange;
    std::function<void()> onFinished;
    std::function<void(const ui::PlayerEpisode&)> onNextEpisode;
    std::function<void()> onRetry;
    std::function<void(double position)> onClose;
};

// What plays, as the player shows and offers it: the part of a request that each requester makes
// from what it knows (the library's title and episodes, the harness's options).
struct PlayerMedia {
    QString title;
    QString subtitle;  // may be empty
    std::optional<ui::Artwork> artwork;
    std::vector<ui::PlayerEpisode> episodes;
    std::optional<QString> currentEpisodeID;
};

// The one way a request is made, by the application's playback and by the harness alike: the
// media, where it comes from, where to start (only a finite time above 0 counts) and the
// preparation statuses. The requester then installs the callbacks it wants.
PlayerRequest makePlayerRequest(PlayerMedia media, PlayerSource source, std::optional<double> startAt = std::nullopt,
                                std::shared_ptr<PlayerStatusFeed> statusUpdates = nullptr);

}  // namespace pellora::app
