/*
 * Resolves symbol names to SVG files and paints them as tinted pictures for Qt Quick. A view puts
 * the address from iconSource in an image item; the engine passes what follows the provider's name
 * to requestImage, which splits off the colour, finds the file through the table, renders it,
 * tints it and adds a caption where the symbol has one. The tables are constant and no other state
 * is shared, so calls need neither a lock nor an order. A name or file that cannot be resolved
 * gives a transparent picture, not a null one.
 */
#include "ui/icons/IconTable.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

#include "ui/TextConversion.hpp"

namespace pellora::ui::icons {

namespace {

// Symbol name (as the views write it) → bootstrap-icons file stem. Sorted by name. Linux keyboards
// have no ⌘ key: "command" draws a keyboard.
constexpr std::array<std::pair<std::string_view, std::string_view>, 99> kTable{{
    {"antenna.radiowaves.left.and.right", "broadcast"},
    {"arrow.clockwise", "arrow-clockwise"},
    {"arrow.down", "arrow-down"},
    {"arrow.down.circle", "arrow-down-circle"},
    {"arrow.down.circle.fill", "arrow-down-circle-fill"},
    {"arrow.down.right.and.arrow.up.left", "fullscreen-exit"},
    {"arrow.up.arrow.down", "arrow-down-up"},
    {"arrow.up.left.and.arrow.down.right", "arrows-fullscreen"},
    {"arrow.uturn.backward", "arrow-return-left"},
    {"backward.end.fill", "skip-start-fill"},
    {"bell", "bell"},
    {"bell.fill", "bell-fill"},
    {"bolt.horizontal.circle", "lightning-charge"},
    {"books.vertical", "journals"},
    {"calendar", "calendar"},
    {"calendar.badge.clock", "calendar-event"},
    {"captions.bubble", "badge-cc"},
    {"captions.bubble.fill", "badge-cc-fill"},
    {"checkmark", "check-lg"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"chevron.down", "chevron-down"},
    {"chevron.left", "chevron-left"},
    {"chevron.right", "chevron-right"},
    {"circle.dashed", "circle"},
    {"clock", "clock"},
    {"clock.fill", "clock-fill"},
    {"command", "keyboard"},
    {"dial.medium", "speedometer"},
    {"doc.on.doc", "files"},
    {"ellipsis.circle", "three-dots"},
    {"exclamationmark", "exclamation-lg"},
    {"exclamationmark.triangle", "exclamation-triangle"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"externaldrive", "hdd"},
    {"eye", "eye"},
    {"eye.fill", "eye-fill"},
    {"eye.slash", "eye-slash"},
    {"ferry.fill", "life-preserver"},
    {"film", "film"},
    {"film.stack", "collection-play"},
    {"folder", "folder"},
    {"gearshape", "gear"},
    {"gobackward", "arrow-counterclockwise"},
    {"gobackward.10", "arrow-counterclockwise"},
    {"goforward", "arrow-clockwise"},
    {"goforward.10", "arrow-clockwise"},
    {"hand.wave", "hand-index-thumb"},
    {"house", "house"},
    {"icloud.and.arrow.down", "cloud-arrow-down"},
    {"info.circle", "info-circle"},
    {"key", "key"},
    {"key.fill", "key-fill"},
    {"lightbulb", "lightbulb"},
    {"line.3.horizontal.decrease", "filter"},
    {"line.3.horizontal.decrease.circle", "filter-circle"},
    {"line.3.horizontal.decrease.circle.fill", "filter-circle-fill"},
    {"list.bullet", "list-ul"},
    {"magnifyingglass", "search"},
    {"network.badge.shield.half.filled", "shield-shaded"},
    {"nosign", "slash-circle"},
    {"pause.fill", "pause-fill"},
    {"pawprint.fill", "bug-fill"},
    {"person", "person"},
    {"person.crop.circle.fill", "person-circle"},
    {"person.fill", "person-fill"},
    {"play.circle", "play-circle"},
    {"play.circle.fill", "play-circle-fill"},
    {"play.fill", "play-fill"},
    {"play.rectangle", "play-btn"},
    {"play.rectangle.fill", "play-btn-fill"},
    {"play.rectangle.on.rectangle", "collection-play"},
    {"play.tv", "tv"},
    {"plus", "plus-lg"},
    {"plus.rectangle.on.rectangle", "plus-square"},
    {"questionmark.circle", "question-circle"},
    {"questionmark.square.dashed", "question-square"},
    {"sailboat.fill", "flag-fill"},
    {"sidebar.left", "layout-sidebar"},
    {"sparkle.magnifyingglass", "search"},
    {"sparkles", "stars"},
    {"speaker.slash.fill", "volume-mute-fill"},
    {"speaker.wave.1.fill", "volume-down-fill"},
    {"speaker.wave.2.fill", "volume-up-fill"},
    {"speaker.wave.3.fill", "volume-up-fill"},
    {"speedometer", "speedometer2"},
    {"square.grid.2x2", "grid"},
    {"square.grid.2x2.fill", "grid-fill"},
    {"square.grid.3x3.fill", "grid-3x3-gap-fill"},
    {"sun.haze.fill", "cloud-haze2-fill"},
    {"sun.max.fill", "sun-fill"},
    {"switch.2", "toggles"},
    {"trash", "trash"},
    {"tray.and.arrow.down", "box-arrow-in-down"},
    {"tray.and.arrow.down.fill", "box-arrow-in-down"},
    {"tv", "tv"},
    {"waveform", "soundwave"},
    {"wifi.exclamationmark", "wifi-off"},
    {"xmark", "x-lg"},
    {"xmark.circle", "x-circle"},
}};

}  // namespace

QString iconFolder() { return QStringLiteral("/usr/share/bootstrap-icons/svg"); }

// Binary search by byte order, so a new table row must go in its sorted place and the array's
// declared count must grow with it. A row out of order could make itself or its neighbours
// impossible to find.
std::optional<QString> fileFor(std::string_view symbol) {
    const auto it = std::lower_bound(kTable.begin(), kTable.end(), symbol,
                                     [](const auto& entry, std::string_view name) { return entry.first < name; });
    // lower_bound gives the first name not less than the symbol, which need not be equal: "bel"
    // lands on "bell" and must be refused here.
    if (it == kTable.end() || it->first != symbol) return std::nullopt;
    // A string_view promises no terminating zero, so the length is passed along. "bell.fill"
    // becomes the folder followed by "/bell-fill.svg".
    return iconFolder() + u'/' + QString::fromUtf8(it->second.data(), static_cast<qsizetype>(it->second.size())) +
           QStringLiteral(".svg");
}

std::optional<QString> captionFor(std::string_view symbol) {
    // The number a symbol carries inside its picture, which the package's SVG lacks.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kCaptions{{
        {"gobackward.10", "10"},
        {"goforward.10", "10"},
    }};
    // A symbol listed here must also be in kTable, since requestImage returns before the caption
    // when fileFor finds nothing.
    const auto* it =
        std::find_if(kCaptions.begin(), kCaptions.end(), [symbol](const auto& entry) { return entry.first == symbol; });
    if (it == kCaptions.end()) return std::nullopt;
    return QString::fromUtf8(it->second.data(), static_cast<qsizetype>(it->second.size()));
}

// The views point at the table's string literals, so they stay valid for the whole run. They come
// in the table's sorted order.
std::vector<std::string_view> knownSymbols() {
    std::vector<std::string_view> names;
    for (const auto& [name, file] : kTable) names.push_back(name);
    return names;
}

QUrl iconSource(const QString& symbol, const QColor& color) {
    if (symbol.isEmpty()) return {};
    // Opaque red gives "#ff0000"; red at alpha 128 gives "#80ff0000", with the alpha first.
    const QString name = color.name(color.alpha() != 255 ? QColor::HexArgb : QColor::HexRgb);
    // A bare "#" would start the address's fragment and cut the colour out of the query, so it is
    // sent as "%23".
    return QUrl(QStringLiteral("image://icon/") + symbol + QStringLiteral("?color=") +
                QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

// The Image type makes the engine call requestImage, and a QImage may be painted outside the GUI
// thread.
IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype query = id.indexOf(u'?');
    const QString name = query < 0 ? id : id.left(query);
    QColor color(Qt::white);
    if (query >= 0) {
        const QUrlQuery items(id.mid(query + 1));
        // Full decoding turns "%23ff0000" back into "#ff0000". A missing or malformed colour
        // parses as invalid and leaves the white set above.
        const QColor asked = QColor::fromString(items.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
        if (asked.isValid()) color = asked;
    }
    // An unset size (-1, -1) and a half-set one such as (24, 0) both fall back to 32 by 32.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(32, 32);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and the early returns below hand this image out as
    // it is.
    image.fill(Qt::transparent);
    if (size) *size = target;
    const auto file = fileFor(ui::utf8(name));
    if (!file) return image;
    QSvgRenderer renderer(*file);
    if (!renderer.isValid()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    // SourceIn replaces the colour of what is already drawn and scales it by the alpha there. A
    // pixel half covered at an antialiased edge becomes the tint at half strength, and empty
    // pixels stay empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    // The caption comes after the tint and needs SourceOver: under SourceIn the digits would show
    // only where the arrow already has pixels, and not in the empty middle.
    if (const auto caption = captionFor(ui::utf8(name))) {
        // Inside the circle of the arrow, a third of the picture high.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QFont font(QStringLiteral("Inter"));
        // A height of 32 gives 10.88, rounded to 11 pixels. The lower bound matters for a height
        // of 1, where rounding gives 0, which QFont does not accept as a pixel size.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(target.height() * 0.34))));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(color);
        // The text box is moved down by 3% of the height, about one pixel at 32.
        painter.drawText(QRectF(QPointF(0, 0), QSizeF(target)).translated(0, target.height() * 0.03), Qt::AlignCenter,
                         *caption);
    }
    return image;
}

}  // namespace pellora::ui::icons
