/*
 * Turns library, stream and error values into what playback needs: the episode to play, the second
 * to start at, the player's texts and strip, and the import target. The functions keep no state
 * and take the current date as a parameter. playerMedia joins several of the smaller rules into
 * one value for the player. Strip entries are matched to episodes by the upper-case text of the
 * episode id, so playerEpisodes, episodeForStripEntry and playerMedia must build that text alike.
 * Episode lists are walked in the order given and not sorted here, so the caller's order decides
 * what comes first.
 */
#include "app/services/PlaybackRules.hpp"

#include <algorithm>

#include "app/display/FailureText.hpp"
#include "app/display/LibraryTexts.hpp"
#include "app/display/TitleArtwork.hpp"
#include "base/SecretRedactor.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/metadata/MetadataError.hpp"
#include "core/records/SecretStore.hpp"
#include "engine/play/PlayPipelineError.hpp"
#include "engine/stream/StreamContent.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace PlaybackRules {

std::optional<double> resumePosition(const std::optional<core::WatchState>& state) {
    // The bound is exclusive: a position of 5 gives nothing, 5.5 resumes at 5.5. The negated
    // comparison also turns away a position that is not a number.
    if (!state || state->watched || !(state->positionSeconds > 5)) return std::nullopt;
    return state->positionSeconds;
}

bool hasAired(const core::Episode& episode, base::Date now) { return !episode.airDate || *episode.airDate <= now; }

std::optional<core::Episode> nextEpisodeToPlay(std::optional<std::int64_t> season,
                                               const std::vector<core::Episode>& episodes,
                                               const std::map<base::Uuid, core::WatchState>& states, base::Date now) {
    std::optional<core::Episode> first;
    for (const auto& episode : episodes) {
        // Seasons below 1 are skipped even when asked for, so a `season` of 0 finds nothing.
        if (episode.seasonNumber < 1 || (season && episode.seasonNumber != *season) || !hasAired(episode, now)) {
            continue;
        }
        // Kept as the answer for a rewatch, used only when the loop finds no unwatched episode.
        if (!first) first = episode;
        const auto state = states.find(episode.id);
        // An episode without a saved state counts as unwatched: with episode 1 watched and episode
        // 2 absent from `states`, episode 2 is returned.
        if (state == states.end() || !state->second.watched) return episode;
    }
    return first;
}

std::string episodeProgressID(const base::Uuid& titleID, std::int64_t season, std::int64_t episode) {
    // The letters between the numbers keep season 1 episode 12 (s1e12) apart from season 11
    // episode 2 (s11e2).
    return titleID.upperText() + "-s" + std::to_string(season) + "e" + std::to_string(episode);
}

QString episodeSubtitle(const std::optional<core::Episode>& episode) {
    if (!episode) return {};
    QString text = episodeLabel(episode->seasonNumber, episode->episodeNumber);
    if (episode->title) text += QStringLiteral(" · ") + ui::qtext(*episode->title);
    return text;
}

std::vector<ui::PlayerEpisode> playerEpisodes(const std::vector<core::Episode>& episodes,
                                              const std::optional<ui::Artwork>& artwork, base::Date now) {
    std::vector<ui::PlayerEpisode> strip;
    for (const auto& episode : episodes) {
        if (episode.seasonNumber < 1 || !hasAired(episode, now)) continue;
        // An untitled episode 7 gets the title "Episode 7". Every entry carries the same artwork,
        // the one passed in.
        strip.push_back(ui::PlayerEpisode{
            .id = ui::qtext(episode.id.upperText()),
            .title = episode.title ? ui::qtext(*episode.title) : ui::localized("Episode %1").arg(episode.episodeNumber),
            .subtitle = episodeLabel(episode.seasonNumber, episode.episodeNumber),
            .artwork = artwork,
            .bufferedFraction = std::nullopt,
        });
    }
    return strip;
}

std::optional<core::Episode> episodeForStripEntry(const std::vector<core::Episode>& episodes,
                                                  const ui::PlayerEpisode& entry) {
    const auto found = std::find_if(episodes.begin(), episodes.end(), [&](const core::Episode& episode) {
        return ui::qtext(episode.id.upperText()) == entry.id;
    });
    if (found == episodes.end()) return std::nullopt;
    return *found;
}

ui::PlayerBufferingStatus mapStreamStatus(const engine::StreamStatus& status) {
    using Kind = engine::StreamStatus::Kind;
    // The kind is matched before as<>() is dereferenced, so each detail type must stay under the
    // case of its own kind.
    switch (status.kind()) {
        case Kind::buffering:
            return ui::PlayerBufferingStatus::buffering(status.as<engine::StreamStatus::Buffering>()->secondsAhead);
        case Kind::stalled:
            return ui::PlayerBufferingStatus::stalled(
                status.as<engine::StreamStatus::Stalled>()->reason == engine::StallReason::noPeers
                    ? ui::localized("Can't find anyone sharing this release right now.")
                    : ui::localized("The download is too slow to keep up. It may start again on its own."));
        case Kind::failed:
            return ui::PlayerBufferingStatus::failed(ui::qtext(status.as<engine::StreamStatus::Failed>()->message));
        case Kind::fetchingMetadata:
            return ui::PlayerBufferingStatus::fetchingMetadata();
        case Kind::findingPeers:
            return ui::PlayerBufferingStatus::findingPeers();
        case Kind::ready:
            break;
    }
    return ui::PlayerBufferingStatus::ready();
}

ui::PlayerBufferingStatus mapPlayStatus(const engine::PlayStatus& status) {
    // The stream's own status wins over the phase: a play in phase ready whose stream is stalled
    // shows as stalled. The phase and message count only while there is no stream status.
    if (status.stream) return mapStreamStatus(*status.stream);
    if (status.phase == engine::PlayStatus::Phase::ready) return ui::PlayerBufferingStatus::ready();
    if (status.phase == engine::PlayStatus::Phase::failed)
        return ui::PlayerBufferingStatus::failed(ui::qtext(status.message));
    return ui::PlayerBufferingStatus::preparing(ui::qtext(status.message));
}

core::ImportTarget importTarget(const core::Title& title, const std::vector<core::EpisodeRef>& episodes) {
    if (episodes.empty()) return core::ImportTarget::unmapped();
    // Both conditions are needed: a movie whose list lacks the movieEpisode marker is imported as
    // episodes, and so is a series whose list holds it.
    if (title.kind == core::TitleKind::movie &&
        std::find(episodes.begin(), episodes.end(), engine::StreamContent::movieEpisode) != episodes.end()) {
        return core::ImportTarget::movie(title.id);
    }
    return core::ImportTarget::episodes(title.id, episodes);
}

std::optional<QString> playbackFailureDetail(std::exception_ptr error) {
    try {
        // Rethrowing lets the catch clauses sort the error by type, so `error` must hold an
        // exception; a null pointer is not allowed here.
        std::rethrow_exception(error);
    } catch (const engine::PlayPipelineError& failure) {
        // Descriptions can quote an address with its key in it.
        return ui::qtext(base::SecretRedactor::redactQueryValues(failure.plainLanguage()));
    } catch (const core::IndexerError&) {
        return shownFailureSentence(error);
    } catch (const core::MetadataError&) {
        return shownFailureSentence(error);
    } catch (const core::SecretStoreError&) {
        return shownFailureSentence(error);
    } catch (...) {
    }
    // Reached when the error matches none of the named types; the catch-all keeps it from leaving
    // this function.
    return ui::localized("Something went wrong starting the stream. Try again.");
}

std::optional<ui::Artwork> playerArtwork(const core::Title& title) { return artworkForTitle(title, true); }

PlayerMedia playerMedia(const PlayContext& context, base::Date now) {
    PlayerMedia media{
        .title = ui::qtext(context.title.title),
        .subtitle = episodeSubtitle(context.current),
        .artwork = playerArtwork(context.title),
    };
    // Without a current episode, as for a movie, the strip and the current id keep their defaults.
    // The strip applies its own filter, so a current episode of season 0 sets the id but has no
    // entry.
    if (context.current) {
        media.episodes = playerEpisodes(context.episodes, media.artwork, now);
        media.currentEpisodeID = ui::qtext(context.current->id.upperText());
    }
    return media;
}

}  // namespace PlaybackRules
}  // namespace pellora::app
