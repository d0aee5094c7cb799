/*
 * Builds the statistics panel's rows, in display order, from one engine sample and the playback
 * snapshot. Decode, Dropped and Buffer are present in every result, so the panel is never empty;
 * the other rows appear only when their values were reported. The two text helpers check a
 * number's range before converting it to an integer.
 */
#include "app/player/PlayerStatsLines.hpp"

#include <cmath>

#include <QLocale>

#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");

// Converting NaN, infinity or a value beyond 64 bits to qlonglong is undefined behaviour; the
// bound lies just below 2^63, about 9.22e18.
bool representable(double value) { return std::isfinite(value) && std::abs(value) < 9.2e18; }

}  // namespace

QString bitrateText(double r) {
    if (!representable(r)) return kDash;
    const QLocale locale;
    // Below a million the rate is cut to whole kilobits: 999,999 gives "999 kb/s", while 1,500,000
    // goes on to megabits with one decimal.
    if (r < 1'000'000) return locale.toString(static_cast<qlonglong>(std::trunc(r / 1000))) + QStringLiteral(" kb/s");
    return locale.toString(r / 1'000'000, 'f', 1) + QStringLiteral(" Mb/s");
}

QString bufferAheadText(double seconds) {
    if (!representable(seconds)) return kDash;
    // The number replaces a placeholder inside the translated text, so a translation can put it
    // anywhere but must keep "%lld".
    QString format = ui::localized("%lld s ahead");
    return format.replace(QStringLiteral("%lld"), QString::number(static_cast<qlonglong>(std::round(seconds))));
}

std::vector<StatsLine> statsLines(const player::PlaybackStats& stats, const player::PlaybackSnapshot& snapshot) {
    const QLocale locale;
    std::vector<StatsLine> lines;
    if (stats.videoWidth && stats.videoHeight) {
        QString value =
            QString::number(*stats.videoWidth) + QStringLiteral("\u00D7") + QString::number(*stats.videoHeight);
        if (stats.videoFormat) value += kDot + ui::qtext(*stats.videoFormat);
        lines.push_back({ui::localized("Video"), value});
    }
    QString decode = kDash;
    // Unset means not known and keeps the dash, whereas an empty name or mpv's "no" means decoding
    // in software.
    if (stats.hwdec) {
        decode = stats.hwdec->empty() || *stats.hwdec == "no"
                     ? ui::localized("Software")
                     : ui::localized("Hardware (") + ui::qtext(*stats.hwdec) + QStringLiteral(")");
    }
    lines.push_back({ui::localized("Decode"), decode});
    if (stats.framesPerSecond) {
        lines.push_back(
            {ui::localized("Frame rate"), locale.toString(*stats.framesPerSecond, 'f', 2) + QStringLiteral(" fps")});
    }
    if (stats.videoBitrate) lines.push_back({ui::localized("Video bitrate"), bitrateText(*stats.videoBitrate)});
    if (stats.audioCodec || stats.audioBitrate) {
        QStringList parts;
        if (stats.audioCodec) parts.append(ui::qtext(*stats.audioCodec));
        if (stats.audioBitrate) parts.append(bitrateText(*stats.audioBitrate));
        lines.push_back({ui::localized("Audio"), parts.join(kDot)});
    }
    lines.push_back({ui::localized("Dropped"), QString::number(stats.droppedFrames) + ui::localized(" render · ") +
                                                   QString::number(stats.decoderDroppedFrames) +
                                                   ui::localized(" decode")});
    if (stats.colorSummary) lines.push_back({ui::localized("Color"), ui::qtext(*stats.colorSummary)});
    // Tests presence, not value: an empty buffer reads "0 s ahead", an unknown one a dash.
    lines.push_back(
        {ui::localized("Buffer"), snapshot.bufferedAhead ? bufferAheadText(*snapshot.bufferedAhead) : kDash});
    return lines;
}

}  // namespace pellora::app
