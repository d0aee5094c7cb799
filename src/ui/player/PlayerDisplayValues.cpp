/*
 * Flattens a player episode with optional fields into a value QML can read without null checks.
 */
#include "ui/player/PlayerDisplayValues.hpp"

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"

namespace pellora::ui {

PlayerEpisodeValue PlayerEpisodeValue::of(const PlayerEpisode& episode, bool current) {
    // Each optional becomes a flag and a plain value, so a buffered fraction of 0 still sets its
    // flag and gets a text, unlike an absent one. Designated initialisers must follow the order of
    // the members' declaration.
    return {.id = episode.id,
            .title = episode.title,
            .subtitle = episode.subtitle,
            .hasArtwork = episode.artwork.has_value(),
            .artwork = episode.artwork ? ArtworkValue::of(*episode.artwork) : ArtworkValue(),
            .hasBufferedFraction = episode.bufferedFraction.has_value(),
            .bufferedFraction = episode.bufferedFraction.value_or(0),
            .bufferedText = episode.bufferedFraction
                                ? formatters::percent(*episode.bufferedFraction) + localized(" ready")
                                : QString(),
            .current = current};
}

}  // namespace pellora::ui
