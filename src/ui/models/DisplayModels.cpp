/*
 * Converts media kinds and resolutions from and to their raw values, builds poster items and
 * composes the texts that describe a title's state and quality. A poster item composes its spoken
 * state once, while it is constructed, through the same function the episode rows use for their
 * availability phrase. Spoken texts go through localisation; badge texts are fixed.
 */
#include "ui/models/DisplayModels.hpp"

#include <QStringList>

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"

namespace pellora::ui {

// The match is exact and case-sensitive; other input gives no value, so the caller decides what an
// unknown kind means.
std::optional<MediaKind> mediaKindFromRaw(std::string_view raw) {
    if (raw == "movie") return MediaKind::movie;
    if (raw == "series") return MediaKind::series;
    return std::nullopt;
}

QString rawValue(MediaKind kind) {
    return kind == MediaKind::movie ? QStringLiteral("movie") : QStringLiteral("series");
}

// Only these four line counts are accepted, with no rounding to the nearest: 1088 gives no value.
std::optional<Quality::Resolution> Quality::resolutionFromRaw(std::int64_t lines) {
    switch (lines) {
        case 480:
            return Resolution::sd;
        case 720:
            return Resolution::hd720;
        case 1080:
            return Resolution::hd1080;
        case 2160:
            return Resolution::uhd;
        default:
            return std::nullopt;
    }
}

// Defined here because Quality is still incomplete inside its own body. The values are resolution,
// hdr and remux, in that order.
const Quality Quality::p720{Resolution::hd720, false, false};
const Quality Quality::p1080{Resolution::hd1080, false, false};
const Quality Quality::uhd{Resolution::uhd, false, false};
const Quality Quality::uhdHDR{Resolution::uhd, true, false};

// Phrases come in a fixed order, subtitle, availability, watch: Drama, missing and watched give
// "Drama, Not downloaded, Watched" before translation. Local and unwatched add nothing, so with an
// empty subtitle the result can be empty.
QString composeSpokenState(const QString& subtitle, Availability availability, std::optional<double> downloadFraction,
                           const WatchState& watch) {
    QStringList phrases;
    if (!subtitle.isEmpty()) phrases << subtitle;
    switch (availability) {
        case Availability::local:
            break;
        case Availability::queued:
            phrases << localized("Queued");
            break;
        case Availability::downloading:
            // A download whose fraction is not known is still announced, just without a
            // percentage.
            if (downloadFraction) {
                phrases << localized("Downloading, %1").arg(formatters::percent(*downloadFraction));
            } else {
                phrases << localized("Downloading");
            }
            break;
        case Availability::importing:
            phrases << localized("Importing");
            break;
        case Availability::missing:
            phrases << localized("Not downloaded");
            break;
        case Availability::unaired:
            phrases << localized("Not released yet");
            break;
    }
    switch (watch.kind()) {
        case WatchState::Kind::unwatched:
            break;
        case WatchState::Kind::inProgress:
            phrases << localized("%1 watched").arg(formatters::percent(*watch.fraction()));
            break;
        case WatchState::Kind::watched:
            phrases << localized("Watched");
            break;
    }
    return phrases.join(QStringLiteral(", "));
}

// Members are initialised in the order they are declared, and this relies on it. The poster is
// copied, not moved, because the backdrop after it may fall back to f.poster. The spoken state
// comes last and reads the members already set, not the fields of f, whose subtitle has been moved
// from by then.
PosterItem::PosterItem(Fields f)
    : id(std::move(f.id)),
      kind(f.kind),
      title(std::move(f.title)),
      subtitle(std::move(f.subtitle)),
      year(f.year),
      addedAt(std::move(f.addedAt)),
      poster(f.poster),
      backdrop(f.backdrop ? std::move(*f.backdrop) : f.poster),
      watch(f.watch),
      availability(f.availability),
      downloadFraction(f.downloadFraction),
      quality(f.quality),
      genres(std::move(f.genres)),
      isInLibrary(f.isInLibrary),
      m_spokenState(composeSpokenState(subtitle, availability, downloadFraction, watch)) {}

QString spokenQualityLabel(const Quality& quality) {
    // The highest resolution is named 4K and not by its line count; the others use their number,
    // so 1080 with hdr is spoken as "1080p HDR" before translation.
    QString text = quality.resolution == Quality::Resolution::uhd ? localized("4K")
                                                                  : localized("%1p").arg(rawValue(quality.resolution));
    if (quality.hdr) text += u' ' + localized("HDR");
    if (quality.remux) text += u' ' + localized("remux");
    return text;
}

QString qualityBadgeText(const Quality& quality) {
    QStringList parts;
    // Follows the same 4K rule as the spoken label, but its words are not translated: 2160 with
    // both flags gives "4K HDR REMUX".
    parts << (quality.resolution == Quality::Resolution::uhd ? QStringLiteral("4K")
                                                             : QString::number(rawValue(quality.resolution)) + u'p');
    if (quality.hdr) parts << QStringLiteral("HDR");
    if (quality.remux) parts << QStringLiteral("REMUX");
    return parts.join(u' ');
}

}  // namespace pellora::ui
