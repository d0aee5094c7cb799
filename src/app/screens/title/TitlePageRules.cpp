/*
 * Turns loaded title data into what the title page shows: its overall state, the hero's facts, the
 * row of action buttons, the season opened first, the crew line and the download line. The
 * functions are free of side effects and keep nothing between calls, so the caller asks again
 * whenever the details, the adding flag or the live progress change. Library and catalogue titles
 * have separate rules for facts and buttons, because they come from different detail types, but
 * share the helpers that build a button. The order of buttons and facts in a returned list is the
 * order in which they were appended here.
 */
#include "app/screens/title/TitlePageRules.hpp"

#include "app/display/DownloadStatusText.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

bool hasDownloadingEpisode(const ui::SeasonModel& season) {
    for (const ui::EpisodeModel& episode : season.episodes)
        if (episode.availability == ui::Availability::downloading) return true;
    return false;
}

// Shared by both action rows for series. The catalogue row passes false while an add is running,
// whereas the library row has no add to wait for and passes true.
TitleAction playFromEpisodeOne(bool enabled) {
    return {.id = TitleActionId::playFromStart,
            .title = ui::localized("Play from Episode 1"),
            .symbol = QStringLiteral("backward.end.fill"),
            .style = TitleActionStyle::secondary,
            .enabled = enabled};
}

// One button that is both an offer and a status: it can be pressed only while the title is not in
// the library and no add is running. Afterwards it stays in the row, disabled, with a checkmark.
TitleAction libraryStatus(const ui::PosterItem& item, bool prominent, bool isAdding) {
    const bool added = item.isInLibrary;
    TitleAction action{.id = TitleActionId::add,
                       .title = added ? ui::localized("In Your Library") : ui::localized("Add to Library"),
                       .symbol = added ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus"),
                       .style = prominent ? TitleActionStyle::play : TitleActionStyle::accentIcon,
                       .enabled = !added && !isAdding,
                       .iconOnly = !prominent};
    // The small form shows an icon without text, so its title moves to the tooltip and the state
    // is given as an accessibility value. The prominent form already shows the words.
    if (!prominent) {
        action.tooltip = action.title;
        action.accessibilityValue = added ? ui::localized("Added") : ui::localized("Not in your library");
    }
    return action;
}

}  // namespace

// --- States ---------------------------------------------------------------------------------------

TitlePageState titlePageState(bool isCatalogue, bool hasDetail, bool missing, bool hasBrowse, bool hasError) {
    if (isCatalogue) {
        // Loaded details win over an error, so a reload that fails leaves the page's content in
        // place instead of replacing it with the failure view.
        if (hasBrowse) return TitlePageState::catalogue;
        if (hasError) return TitlePageState::failed;
        return TitlePageState::loading;
    }
    if (hasDetail) return TitlePageState::library;
    // An error is tested before a missing title: when both are set, the page reports the failure
    // and does not claim that the title is gone.
    if (hasError) return TitlePageState::failed;
    if (missing) return TitlePageState::notFound;
    return TitlePageState::loading;
}

// Picks in three passes, each over all seasons: the first with a downloading episode, then the
// first with something unwatched, then simply the first. If season 1 is half watched and season 3
// is downloading, the answer is 3, because the download pass finishes before the unwatched pass
// starts. No seasons gives no value.
std::optional<std::int64_t> firstOpenSeason(const std::vector<ui::SeasonModel>& seasons) {
    if (seasons.empty()) return std::nullopt;
    for (const ui::SeasonModel& season : seasons)
        if (hasDownloadingEpisode(season)) return season.number;
    for (const ui::SeasonModel& season : seasons)
        if (season.firstUnwatched()) return season.number;
    return seasons.front().number;
}

// --- Hero -----------------------------------------------------------------------------------------

QString scoreText(double score) { return QStringLiteral("\u2605 ") + ui::formatters::decimal(score, 1); }

QString heroEyebrow(ui::MediaKind kind) {
    return kind == ui::MediaKind::series ? ui::localized("Series") : ui::localized("Movie");
}

QStringList libraryHeroFacts(const ui::TitleDetail& detail) {
    QStringList facts;
    // Drops empty texts, so an empty certification leaves no blank entry among the facts.
    const auto add = [&](const QString& fact) {
        if (!fact.isEmpty()) facts << fact;
    };
    if (detail.item.year >= 1) add(QString::number(detail.item.year));
    add(detail.certification);
    if (detail.item.kind == ui::MediaKind::series) {
        // Counts every season in the list, including one numbered 0. A series never shows a
        // runtime here, even if it has one.
        const auto count = static_cast<qint64>(detail.seasons.size());
        add(count == 1 ? ui::localized("1 Season") : ui::localized("%1 Seasons").arg(count));
    } else if (detail.runtimeMinutes) {
        add(ui::formatters::runtime(*detail.runtimeMinutes));
    }
    if (!detail.item.genres.empty()) add(detail.item.genres.front());
    if (detail.score) add(scoreText(*detail.score));
    return facts;
}

QStringList catalogueHeroFacts(const BrowseDetails& details) {
    QStringList facts;
    if (details.item.year >= 1) facts << QString::number(details.item.year);
    if (details.certification) facts << ui::qtext(*details.certification);
    if (details.runtime) facts << ui::formatters::runtime(*details.runtime);
    if (!details.genres.empty()) facts << ui::qtext(details.genres.front());
    if (details.score) facts << scoreText(*details.score);
    if (details.imdbID) facts << QStringLiteral("IMDb ") + ui::qtext(*details.imdbID);
    return facts;
}

// --- Actions --------------------------------------------------------------------------------------

std::int64_t firstPlayableSeason(const BrowseDetails& details) {
    // Passes over season 0 and seasons without listed episodes. With season 0 holding 3 episodes,
    // season 1 none and season 2 eight, the result is 2. If nothing qualifies, the answer is 1,
    // which need not exist in the details.
    for (const core::SeasonDetails& season : details.seasons)
        if (season.seasonNumber >= 1 && !season.episodes.empty()) return season.seasonNumber;
    return 1;
}

std::int64_t firstLibrarySeason(const ui::TitleDetail& detail) {
    // Unlike the catalogue rule, this accepts a season with no episodes; only its number counts.
    for (const ui::SeasonModel& season : detail.seasons)
        if (season.number >= 1) return season.number;
    return 1;
}

QString addAndPlayHint(ui::MediaKind kind) {
    return kind == ui::MediaKind::series
               ? ui::localized("Adds it to your library, then starts from Season 1, Episode 1.")
               : ui::localized("Adds it to your library, then starts from the beginning.");
}

std::vector<TitleAction> catalogueActions(const BrowseDetails& details, bool isAdding) {
    const ui::PosterItem& item = details.item;
    std::vector<TitleAction> row;
    // Tested before library membership, so an unaired title gets no Play button even when it has
    // already been added; the library button takes the prominent place instead.
    if (item.availability == ui::Availability::unaired) {
        row.push_back(libraryStatus(item, true, isAdding));
    } else if (item.isInLibrary) {
        row.push_back({.id = TitleActionId::play,
                       .title = ui::localized("Play"),
                       .symbol = QStringLiteral("play.fill"),
                       .style = TitleActionStyle::play,
                       .hint = item.title});
        row.push_back(libraryStatus(item, false, isAdding));
        if (item.kind == ui::MediaKind::series) row.push_back(playFromEpisodeOne(!isAdding));
    } else {
        // Play on a title outside the library also adds it, so the same sentence serves as hint
        // and tooltip to announce that, and the button is disabled while an add is running.
        const QString hint = addAndPlayHint(item.kind);
        row.push_back({.id = TitleActionId::play,
                       .title = ui::localized("Play"),
                       .symbol = QStringLiteral("play.fill"),
                       .style = TitleActionStyle::play,
                       .enabled = !isAdding,
                       .hint = hint,
                       .tooltip = hint});
        row.push_back(libraryStatus(item, false, isAdding));
    }
    if (!details.trailers.empty()) {
        row.push_back({.id = TitleActionId::trailer,
                       .title = ui::localized("Watch Trailer"),
                       .symbol = QStringLiteral("play.rectangle"),
                       .style = TitleActionStyle::secondary});
    }
    return row;
}

std::vector<TitleAction> libraryActions(const ui::TitleDetail& detail, bool hasServices) {
    const ui::PosterItem& item = detail.item;
    std::vector<TitleAction> row;
    if (item.availability == ui::Availability::unaired) {
        row.push_back({.id = TitleActionId::notify,
                       .title = ui::localized("Notify Me"),
                       .symbol = QStringLiteral("bell"),
                       .style = TitleActionStyle::play});
    } else {
        QString title = ui::localized("Play");
        // A resume point changes only the wording; the button keeps the play id. A label of "S2
        // E4" gives "Resume S2 E4", and an empty label plain "Resume", without a trailing space.
        if (detail.resume) {
            title = detail.resume->label.isEmpty() ? ui::localized("Resume")
                                                   : ui::localized("Resume %1").arg(detail.resume->label);
        }
        row.push_back({.id = TitleActionId::play,
                       .title = title,
                       .symbol = QStringLiteral("play.fill"),
                       .style = TitleActionStyle::play,
                       .hint = item.title});
        if (item.kind == ui::MediaKind::series) row.push_back(playFromEpisodeOne(true));
    }
    // Availability has a single value, so Download never appears beside Notify Me.
    if (item.availability == ui::Availability::missing) {
        row.push_back({.id = TitleActionId::download,
                       .title = ui::localized("Download"),
                       .symbol = QStringLiteral("arrow.down.circle"),
                       .style = TitleActionStyle::secondary});
    }
    row.push_back({.id = TitleActionId::monitor,
                   .title = ui::localized("Monitor"),
                   .symbol = QStringLiteral("eye"),
                   .style = TitleActionStyle::secondary});
    if (hasServices) {
        row.push_back({.id = TitleActionId::why,
                       .title = ui::localized("Why This Release?"),
                       .symbol = QStringLiteral("questionmark.circle"),
                       .style = TitleActionStyle::plain});
    }
    return row;
}

// --- Seasons --------------------------------------------------------------------------------------

QString seasonCountText(const ui::SeasonModel& season) {
    // The first arg fills %1 and the second %2, so their order matters: 3 watched episodes out of
    // 10 read "3 of 10 watched".
    return ui::localized("%1 of %2 watched")
        .arg(static_cast<qint64>(season.watchedCount()))
        .arg(static_cast<qint64>(season.episodes.size()));
}

// Builds a changed copy and leaves the given detail untouched, so the caller still holds the
// earlier state. No value means that the episode's season or its id was not found.
std::optional<EpisodeFlip> flippedEpisode(const ui::TitleDetail& detail, const ui::EpisodeModel& episode) {
    EpisodeFlip flip{detail, false};
    for (ui::SeasonModel& season : flip.detail.seasons) {
        if (season.number != episode.season) continue;
        for (ui::EpisodeModel& row : season.episodes) {
            if (row.id != episode.id) continue;
            // The new state comes from the episode passed in, not from the row found in the
            // detail. Any state other than watched, such as partly played, becomes watched;
            // watched becomes unwatched.
            flip.watched = episode.watch.kind() != ui::WatchState::Kind::watched;
            row.watch = flip.watched ? ui::WatchState::watched() : ui::WatchState::unwatched();
            return flip;
        }
        // The search ends with the first season of the right number; the id is not looked for in
        // other seasons.
        return std::nullopt;
    }
    return std::nullopt;
}

// --- Sections -------------------------------------------------------------------------------------

QString crewLineText(const std::vector<core::CrewMember>& crew) {
    QStringList entries;
    // Keeps the first five entries in the order given; a person listed twice takes two places.
    for (std::size_t i = 0; i < crew.size() && i < 5; ++i) {
        const core::CrewMember& member = crew[i];
        // The job is preferred, then the department, then a general word, so a name never stands
        // without its separator and a role source.
        const QString role = member.job          ? ui::qtext(*member.job)
                             : member.department ? ui::qtext(*member.department)
                                                 : ui::localized("Crew");
        entries << ui::qtext(member.name) + QStringLiteral(" \u00B7 ") + role;
    }
    return entries.join(QStringLiteral("   \u2022   "));
}

QString noProvidersText(const QString& region) {
    return ui::localized("No streaming providers are listed for %1. Availability varies by region.").arg(region);
}

QString castRole(const core::CastMember& member) {
    return member.character ? ui::qtext(*member.character) : ui::localized("Cast");
}

// --- Download line --------------------------------------------------------------------------------

DownloadLine downloadLine(const ui::PosterItem& item, const std::optional<LiveProgress>& live) {
    if (item.availability == ui::Availability::queued) return {DownloadLineKind::queued, 0, {}, {}};
    if (item.availability != ui::Availability::downloading) return {};
    DownloadProgress progress;
    // Live progress replaces the stored values as a whole. Without it, just the stored fraction is
    // used, or 0 if there is none, and the remaining time and speed stay at their defaults.
    if (live) {
        progress = {live->fraction, live->etaSeconds, live->bytesPerSecond};
    } else {
        progress.fraction = item.downloadFraction.value_or(0);
    }
    const DownloadStatus status = downloadStatusText(progress);
    // The fraction is taken from the status, not from the raw progress, so the bar and the texts
    // come from the same calculation.
    return {DownloadLineKind::downloading, status.fraction, status.headline, status.detail};
}

}  // namespace pellora::app
