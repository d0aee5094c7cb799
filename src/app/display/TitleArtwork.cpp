/*
 * Picks a title's image path and size, then builds its address. Every outcome carries the same
 * placeholder, seeded from the title's text, so a title keeps its generated look.
 */
#include "app/display/TitleArtwork.hpp"

#include <QString>
#include <QUrl>

#include "core/metadata/ImageConfiguration.hpp"
#include "core/metadata/ImagePath.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

std::int64_t placeholderArtSeed(std::string_view utf8, std::int64_t seed) {
    std::int64_t h = seed;
    const QString text = ui::qtext(utf8);
    // Taking the remainder at each step keeps h below 997, so long texts cannot overflow it. Seed
    // 7 and "A" (65) give 7 * 31 + 65 = 282; an empty text returns the seed unchanged.
    for (const uint scalar : text.toUcs4()) h = (h * 31 + static_cast<std::int64_t>(scalar)) % 997;
    return h;
}

ui::Artwork artworkForTitle(const core::Title& title, bool wide) {
    const ui::PlaceholderArt placeholder{
        static_cast<double>(placeholderArtSeed(title.title, 7)) / 997.0,
        title.kind == core::TitleKind::movie ? QStringLiteral("film") : QStringLiteral("tv"), wide ? 1 : 0};

    // Both pointers are set together or stay null; path points into the caller's title, so nothing
    // is copied here.
    const std::string* path = nullptr;
    const core::ImageSize* size = nullptr;
    if (wide && title.backdropPath) {
        path = &*title.backdropPath;
        size = &core::ImageSize::w1280;
    } else if (title.posterPath) {
        path = &*title.posterPath;
        size = wide ? &core::ImageSize::w1280 : &core::ImageSize::w342;
    }
    if (!path) return ui::Artwork::generated(placeholder);

    const auto url = core::ImagePath(*path).url(*size, core::ImageConfiguration::current());
    if (!url) return ui::Artwork::generated(placeholder);
    return ui::Artwork::remote(QUrl(ui::qtext(url->toString())), placeholder);
}

}  // namespace pellora::app
