#include "ui/player/PlayerDisplayValues.hpp"

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/QmlNumbers.hpp"
#include "ui/models/ArtworkValue.hpp"

namespace pellora::ui {

PlayerEpisodeValue PlayerEpisodeValue::of(const PlayerEpisode& episode, bool current) {
    return {.id = episode.id,
            .title = episode.title,
            .subtitle = episode.subtitle,
            .artwork = episode.artwork ? artworkValue(*episode.artwork) : QVariant(),
            .bufferedFraction = variantOf(episode.bufferedFraction),
            .bufferedText = episode.bufferedFraction
                                ? QVariant(formatters::percent(*episode.bufferedFraction) + localized(" ready"))
                                : QVariant(),
            .current = current};
}

}  // namespace pellora::ui
