/*
 * Turns rows of literals into poster items and offers them to QML through a small object. A
 * file-local helper fills in one item, a function-local static keeps the finished rows, and a
 * GallerySamples object hands those rows to a poster model that it owns as its Qt parent.
 */
#include "app/screens/gallery/GallerySamples.hpp"

#include <QTimeZone>

namespace pellora::app {

namespace {

// The fields without a parameter get the same value in each sample: year 0, an added date of 1
// January of year 1 in UTC, and not in the library. Texts are decoded as UTF-8, which the middle
// dots in the subtitles need.
ui::PosterItem sample(const char* id, ui::MediaKind kind, const char* title, const char* subtitle, double hue,
                      const char* symbol, std::int64_t variant, ui::WatchState watch, ui::Availability availability,
                      std::optional<double> download, std::optional<ui::Quality> quality) {
    return ui::PosterItem(ui::PosterItem::Fields{
        .id = QString::fromUtf8(id),
        .kind = kind,
        .title = QString::fromUtf8(title),
        .subtitle = QString::fromUtf8(subtitle),
        .year = 0,
        .addedAt = QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()),
        .poster = ui::Artwork::generated({.hue = hue, .symbol = QString::fromUtf8(symbol), .variant = variant}),
        .watch = watch,
        .availability = availability,
        .downloadFraction = download,
        .quality = quality,
        .isInLibrary = false,
    });
}

}  // namespace

const std::vector<ui::PosterItem>& gallerySamples() {
    using ui::Availability;
    using ui::MediaKind;
    using ui::WatchState;
    // The fractions go with the state they illustrate: "b" is watched to 0.55, "c" is downloaded
    // to 0.42, and the queued "e" has no download fraction.
    static const std::vector<ui::PosterItem> samples{
        sample("a", MediaKind::movie, "Amber Skies", "2019 · 1 h 52 m", 0.08, "sun.haze.fill", 0,
               WatchState::unwatched(), Availability::local, std::nullopt, ui::Quality::p1080),
        sample("b", MediaKind::series, "Harbor Lights", "S2 · E4 · 31 min left", 0.58, "sailboat.fill", 1,
               WatchState::inProgress(0.55), Availability::local, std::nullopt, std::nullopt),
        sample("c", MediaKind::series, "Northern Static", "Downloading", 0.74, "antenna.radiowaves.left.and.right", 2,
               WatchState::unwatched(), Availability::downloading, 0.42, std::nullopt),
        sample("d", MediaKind::movie, "Night Ferry", "Watched", 0.33, "ferry.fill", 3, WatchState::watched(),
               Availability::local, std::nullopt, std::nullopt),
        sample("e", MediaKind::movie, "Foxglove", "Queued", 0.92, "pawprint.fill", 4, WatchState::unwatched(),
               Availability::queued, std::nullopt, std::nullopt),
    };
    return samples;
}

GallerySamples::GallerySamples(QObject* parent) : QObject(parent), m_posters(new ui::PosterListModel(this)) {
    m_posters->setItems(gallerySamples());
}

}  // namespace pellora::app
