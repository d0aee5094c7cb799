/*
 * Stateless conversions from C++ playback values to the QVariants and localized texts the player's
 * QML reads. The speed menu's rows and the lookup of the chosen row walk the same rate table, so
 * an index from one addresses a row of the other.
 */
#include "app/player/PlayerSessionValues.hpp"

#include <cmath>
#include <cstddef>
#include <iterator>

#include <QLocale>

#include "player/TrackLabels.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"
#include "ui/player/PlayerDisplayValues.hpp"

namespace pellora::app {

QString rateText(double rate) {
    // Rounding to hundredths comes first because the shortest format prints every digit left:
    // 1.254 becomes 125, then "1.25", and 2.0 prints as "2".
    return QLocale().toString(std::round(rate * 100) / 100, 'f', QLocale::FloatingPointShortest);
}

QString speedText(double rate) { return rateText(rate) + QStringLiteral("\u00D7"); }

QVariantList speedOptions() {
    QVariantList list;
    for (double rate : kPlayerSpeeds) {
        list.append(QVariant::fromValue(
            ui::PlayerSpeedOption{.rate = rate, .label = rate == 1.0 ? ui::localized("Normal") : speedText(rate)}));
    }
    return list;
}

int chosenSpeedIndex(double speed) {
    for (std::size_t index = 0; index < std::size(kPlayerSpeeds); ++index) {
        // The tolerance absorbs floating-point noise, and as the rates lie 0.25 apart at most one
        // can match; 1.1 matches none.
        if (std::abs(speed - kPlayerSpeeds[index]) < 0.001) return static_cast<int>(index);
    }
    return -1;
}

QVariant optionalValue(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }

QVariant episodeValue(const ui::PlayerEpisode& episode, bool current) {
    return QVariant::fromValue(ui::PlayerEpisodeValue::of(episode, current));
}

QVariantList trackList(const std::vector<player::MediaTrack>& tracks) {
    QVariantList list;
    const std::string locale = trackLocale();
    for (const auto& track : tracks) {
        list.append(QVariant::fromValue(ui::PlayerTrackValue{.id = static_cast<int>(track.id),
                                                             .title = ui::qtext(player::menuTitle(track, locale))}));
    }
    return list;
}

QString seekMessage(double seconds) {
    // Fractions are cut, not rounded, so −7.9 reads "−7 s"; the sign is added separately as a true
    // minus.
    const auto whole = static_cast<qlonglong>(std::trunc(std::abs(seconds)));
    return (seconds > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(whole) +
           QStringLiteral(" s");
}

std::string trackLocale() { return ui::utf8(QLocale().name()); }

}  // namespace pellora::app
