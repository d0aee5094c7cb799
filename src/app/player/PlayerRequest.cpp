/*
 * Builds a request by moving the media, source and feed into it, leaving the callbacks empty for
 * the requester.
 */
#include "app/player/PlayerRequest.hpp"

#include <cmath>

namespace pellora::app {

PlayerRequest makePlayerRequest(PlayerMedia media, PlayerSource source, std::optional<double> startAt,
                                std::shared_ptr<PlayerStatusFeed> statusUpdates) {
    PlayerRequest request;
    request.title = std::move(media.title);
    request.subtitle = std::move(media.subtitle);
    request.artwork = std::move(media.artwork);
    request.source = std::move(source);
    // An absent, negative, NaN or infinite start becomes 0; presence is tested first, so an empty
    // optional is not read.
    request.startPosition = startAt && std::isfinite(*startAt) && *startAt > 0 ? *startAt : 0;
    request.statusUpdates = std::move(statusUpdates);
    request.episodes = std::move(media.episodes);
    request.currentEpisodeID = std::move(media.currentEpisodeID);
    return request;
}

}  // namespace pellora::app
