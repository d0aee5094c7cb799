#pragma once
// What a play target (app/catalogue/PlayTarget.hpp) resolves to (`PlayContext`), and the pure
// rules of playback: which episode plays next, where playback resumes, the texts and ids an
// episode is shown and tracked under, the episode strip of the player, how a play status reads in
// the player, and which library item a completed file is imported as. Plain values and functions;
// any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/catalogue/PlayTarget.hpp"
#include "app/player/PlayerRequest.hpp"
#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/import/CompletedDownload.hpp"
#include "core/library/Episode.hpp"
#include "core/library/Title.hpp"
#include "core/library/WatchState.hpp"
#include "engine/play/PlayRequest.hpp"
#include "engine/play/PlayStatus.hpp"
#include "ui/player/PlayerValues.hpp"

namespace pellora::app {

// A resolved play: the library title, what the play request covers, every episode of the title
// (by season, then number; empty for a movie), the episode to play and where to start (seconds).
struct PlayContext {
    core::Title title;
    engine::PlayScope scope;
    std::vector<core::Episode> episodes;
    std::optional<core::Episode> current;
    std::optional<double> startAt;
};

namespace PlaybackRules {

// The saved position of a state that exists, is not watched and lies above 5 seconds.
std::optional<double> resumePosition(const std::optional<core::WatchState>& state);

// The first aired episode of season 1 or later (of `season` when given) that is not watched, else
// the first such episode when all are; none when there is none. Aired: no air date, or one not
// later than `now`.
std::optional<core::Episode> nextEpisodeToPlay(std::optional<std::int64_t> season,
                                               const std::vector<core::Episode>& episodes,
                                               const std::map<base::Uuid, core::WatchState>& states, base::Date now);

bool hasAired(const core::Episode& episode, base::Date now);

// "<TITLE UUID>-s1e12": the id an episode's download progress is keyed by.
std::string episodeProgressID(const base::Uuid& titleID, std::int64_t season, std::int64_t episode);
// "S2 · E5 · Pilot" (the title part only when the episode has one); empty without an episode.
QString episodeSubtitle(const std::optional<core::Episode>& episode);

// What the player shows and offers for a play: the title, the episode's subtitle, the artwork and,
// for an episode, the strip with the episode playing marked.
PlayerMedia playerMedia(const PlayContext& context, base::Date now);

// The player's episode strip: the aired episodes of season 1 and later, in order.
std::vector<ui::PlayerEpisode> playerEpisodes(const std::vector<core::Episode>& episodes,
                                              const std::optional<ui::Artwork>& artwork, base::Date now);
// The episode of `episodes` that a strip entry stands for.
std::optional<core::Episode> episodeForStripEntry(const std::vector<core::Episode>& episodes,
                                                  const ui::PlayerEpisode& entry);

// A status of the stream session or of a play, as the player shows it.
ui::PlayerBufferingStatus mapStreamStatus(const engine::StreamStatus& status);
ui::PlayerBufferingStatus mapPlayStatus(const engine::PlayStatus& status);

// The library item a file completed under `episodes` is imported as.
core::ImportTarget importTarget(const core::Title& title, const std::vector<core::EpisodeRef>& episodes);

// The detail sentence of the "Couldn't start playback" notice for a failure; none when the error
// carries no sentence of its own.
std::optional<QString> playbackFailureDetail(std::exception_ptr error);

// The artwork the player shows for a library title.
std::optional<ui::Artwork> playerArtwork(const core::Title& title);

}  // namespace PlaybackRules

}  // namespace pellora::app
