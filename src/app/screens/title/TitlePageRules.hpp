#pragma once
// The rules of the title page as pure functions over its loaded values: which state it shows, the
// season opened on first sight, the hero's facts and score, the two action rows, the optimistic
// watched flip, the crew line, the providers' region sentence and the download line. Any thread;
// texts in the current locale.

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/catalogue/CatalogueValues.hpp"
#include "ui/models/DisplayModels.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::app {

// --- States ---------------------------------------------------------------------------------------

enum class TitlePageState { loading, notFound, failed, library, catalogue };

// First match wins: a library page shows its detail, else not-found, else loading; a catalogue page
// its details, else the failure, else loading. A library read that failed (as opposed to one that
// found nothing) is the failure state too.
TitlePageState titlePageState(bool isCatalogue, bool hasDetail, bool missing, bool hasBrowse, bool hasError);

// The season opened on a first sight of the seasons: the first with a downloading episode, else
// the first with an aired unwatched episode, else the first; none without seasons.
std::optional<std::int64_t> firstOpenSeason(const std::vector<ui::SeasonModel>& seasons);

// --- Hero -----------------------------------------------------------------------------------------

// "★ " and the score with one fraction digit in the current locale: "★ 7.8", "★ 7,8" in German.
QString scoreText(double score);
QString heroEyebrow(ui::MediaKind kind);
// Year (1 or later), certification, the season count or runtime, the first genre, the score;
// empty texts dropped.
QStringList libraryHeroFacts(const ui::TitleDetail& detail);
// Year (1 or later), certification, runtime, first genre, score, then "IMDb " and the id.
QStringList catalogueHeroFacts(const BrowseDetails& details);

// --- Actions --------------------------------------------------------------------------------------

enum class TitleActionStyle { play, secondary, accentIcon, plain };
enum class TitleActionId { play, playFromStart, add, trailer, notify, download, monitor, why };

// One button of an action row.
struct TitleAction {
    TitleActionId id = TitleActionId::play;
    QString title;
    QString symbol;
    TitleActionStyle style = TitleActionStyle::secondary;
    bool enabled = true;
    bool iconOnly = false;
    QString hint;     // the accessibility hint (a play button's context)
    QString tooltip;  // empty: none
    QString accessibilityValue;

    friend bool operator==(const TitleAction&, const TitleAction&) = default;
};

// The first season numbered 1 or more that has episodes; 1 when none.
std::int64_t firstPlayableSeason(const BrowseDetails& details);
// The first library season numbered 1 or more; 1 when none.
std::int64_t firstLibrarySeason(const ui::TitleDetail& detail);
// "Adds it to your library, then starts from the beginning." (a series names Season 1, Episode 1).
QString addAndPlayHint(ui::MediaKind kind);

std::vector<TitleAction> catalogueActions(const BrowseDetails& details, bool isAdding);
std::vector<TitleAction> libraryActions(const ui::TitleDetail& detail, bool hasServices);

// --- Seasons --------------------------------------------------------------------------------------

// "N of M watched".
QString seasonCountText(const ui::SeasonModel& season);
// The detail with one episode's watched state flipped (watched becomes unwatched, anything else
// watched) and that new state; none when the season or the episode is not in the detail.
struct EpisodeFlip {
    ui::TitleDetail detail;
    bool watched = false;
};
std::optional<EpisodeFlip> flippedEpisode(const ui::TitleDetail& detail, const ui::EpisodeModel& episode);

// --- Sections -------------------------------------------------------------------------------------

// The first five crew members as "Name · Job" (department, else "Crew"), joined by "   •   ".
QString crewLineText(const std::vector<core::CrewMember>& crew);
// "No streaming providers are listed for DE. Availability varies by region."
QString noProvidersText(const QString& region);
// The role under a cast card: the character, else "Cast".
QString castRole(const core::CastMember& member);
// The first 18 members of the cast.
inline constexpr std::size_t kCastCardsShown = 18;

// --- Download line --------------------------------------------------------------------------------

enum class DownloadLineKind { none, queued, downloading };

struct DownloadLine {
    DownloadLineKind kind = DownloadLineKind::none;
    double fraction = 0;  // as the ring draws it
    QString headline;
    QString detail;

    friend bool operator==(const DownloadLine&, const DownloadLine&) = default;
};

// Live values of the title's box, when the tracker holds one.
struct LiveProgress {
    double fraction = 0;
    std::optional<double> etaSeconds;
    std::optional<double> bytesPerSecond;
};

// Queued: the waiting row. Downloading: the live fraction (the box's, else the loaded one, else 0)
// with its texts; without a box the detail is the percentage alone. Anything else: nothing.
DownloadLine downloadLine(const ui::PosterItem& item, const std::optional<LiveProgress>& live);

}  // namespace pellora::app
