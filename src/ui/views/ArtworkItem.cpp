/*
 * Loads an artwork's images and paints the best one at hand. Setters that affect loading call
 * reload(), which hands run() to m_task under a key; those that affect only looks call update().
 * run() fills m_image and m_preview, and painting reads them through paintContent(), either
 * straight onto the item or by way of an offscreen image for blur and rounded corners. The
 * pipeline pointer is shared by all items.
 */
#include "ui/views/ArtworkItem.hpp"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSvgRenderer>

#include "base/async/Task.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"
#include "ui/design/ShadowImage.hpp"
#include "ui/icons/IconTable.hpp"
#include "ui/images/ImagePipeline.hpp"

namespace pellora::ui {

namespace {
// Not owned, so a pipeline set here must outlive its use by the items; null selects the shared
// one.
ImagePipeline* g_pipeline = nullptr;
ImagePipeline& pipeline() { return g_pipeline ? *g_pipeline : ImagePipeline::shared(); }

QColor hsb(double hue, double saturation, double brightness, double alpha = 1) {
    // Colours take a hue in [0, 1); a negative remainder is the same turn of the wheel.
    double h = std::fmod(hue, 1.0);
    // fmod keeps the sign of its input, so -0.25 stays -0.25 and becomes 0.75 here.
    if (h < 0) h += 1;
    return QColor::fromHsvF(static_cast<float>(h), static_cast<float>(saturation), static_cast<float>(brightness),
                            static_cast<float>(alpha));
}

// Covers the whole rect and lets the excess hang over equally on both sides: a 200 by 100 image in
// a 100 by 100 rect starts at x = -50. The caller's clip or the edge of its layer cuts that off.
void drawFilled(QPainter* painter, const QImage& image, const QRectF& rect) {
    const QSizeF size = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter->drawImage(target, image);
}
}  // namespace

// The second hue lies 0.06 to 0.108 further round for variants from 0 up. Hue 0.5 with variant 7
// has remainder 2, so the second hue is 0.584 and even is false.
PlaceholderColours placeholderColours(double hue, qint64 variant) {
    const double h1 = std::fmod(hue, 1.0);
    const auto r = static_cast<double>(variant % 5);
    const double h2 = std::fmod(h1 + 0.06 + 0.012 * r, 1.0);
    return {h1, h2, variant % 2 == 0};
}

ArtworkItem::ArtworkItem(QQuickItem* parent) : QQuickPaintedItem(parent), m_task(this) { setAntialiasing(true); }

void ArtworkItem::setPipeline(ImagePipeline* p) { g_pipeline = p; }

void ArtworkItem::setUrl(const QUrl& url) {
    if (url == m_url) return;
    m_url = url;
    Q_EMIT urlChanged();
    // reload() returns at once for an empty address, so the running load has to be cancelled and
    // the images dropped here.
    if (m_url.isEmpty()) {
        m_task.cancel();
        m_image.reset();
        m_preview.reset();
        Q_EMIT imageChanged();
    }
    reload();
    update();
}

void ArtworkItem::setHue(double hue) {
    if (hue == m_hue) return;
    m_hue = hue;
    Q_EMIT placeholderChanged();
    update();
}

void ArtworkItem::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) return;
    m_symbol = symbol;
    Q_EMIT placeholderChanged();
    update();
}

void ArtworkItem::setVariant(int variant) {
    if (variant == m_variant) return;
    m_variant = variant;
    Q_EMIT placeholderChanged();
    update();
}

void ArtworkItem::setTargetSize(QSizeF size) {
    if (size == m_targetSize) return;
    m_targetSize = size;
    Q_EMIT targetSizeChanged();
    reload();
}

void ArtworkItem::setResident(bool resident) {
    if (resident == m_resident) return;
    m_resident = resident;
    Q_EMIT residentChanged();
    reload();
}

void ArtworkItem::setRadius(double radius) {
    if (radius == m_radius) return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void ArtworkItem::setBlur(double blur) {
    if (blur == m_blur) return;
    m_blur = blur;
    Q_EMIT blurChanged();
    update();
}

void ArtworkItem::setSymbolArea(const QRectF& area) {
    if (area == m_symbolArea) return;
    m_symbolArea = area;
    Q_EMIT symbolAreaChanged();
    update();
}

// With bounds of 120 by 120, an empty area and a square symbol, the box is 100 by 100 and the
// result 55 by 55 at (32.5, 32.5). A box of 20 points or less in either direction has no room left
// after the margins and gives an empty rect.
QRectF placeholderSymbolRect(const QRectF& bounds, const QRectF& area, QSizeF symbol) {
    const QRectF box = (area.isEmpty() ? bounds : area).adjusted(10, 10, -10, -10);
    if (box.isEmpty() || symbol.isEmpty()) return {};
    const QSizeF fitted = symbol.scaled(box.size(), Qt::KeepAspectRatio) * 0.55;
    return {box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
            fitted.height()};
}

// Shares its geometry with paintPlaceholder(), and answers even while an image covers the
// placeholder.
QRectF ArtworkItem::symbolRect() const {
    if (m_symbol.isEmpty()) return {};
    const auto file = icons::fileFor(ui::utf8(m_symbol));
    if (!file) return {};
    return placeholderSymbolRect(boundingRect(), m_symbolArea, QSvgRenderer(*file).defaultSize());
}

void ArtworkItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // With a target size set, the item's own size has no part in what is loaded.
    if (!m_targetSize.isValid() || m_targetSize.isEmpty()) reload();
}

void ArtworkItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // The pixel size depends on the window's scale, so entering a window or a change of its pixel
    // ratio can call for another image.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) reload();
}

QSizeF ArtworkItem::drawnSize() const {
    if (m_targetSize.isValid() && !m_targetSize.isEmpty()) return m_targetSize;
    return size();
}

double ArtworkItem::scale() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

void ArtworkItem::reload() {
    if (m_url.isEmpty()) return;
    const double s = scale();
    const QSizeF pixels = drawnSize() * s;
    const int side = ImagePipeline::bucket(pixels);
    // The bucket stands in for the exact pixel size, so small resizes leave the key equal.
    // Residency belongs in it because run() acts on it.
    const QVariantList key{m_url, side, m_resident};
    m_task.run(key, [this, url = m_url, pixels]() { return run(url, pixels); });
}

// The parameters are taken by value: the coroutine's frame must own them while it is suspended.
asio::awaitable<void> ArtworkItem::run(QUrl url, QSizeF pixels) {
    if (!m_resident) {
        m_image.reset();
        m_preview.reset();
        Q_EMIT imageChanged();
        update();
        co_return;
    }
    // Nothing is requested for an item without a real size yet; a later size change comes back
    // through reload().
    if (pixels.width() <= 1 || pixels.height() <= 1) co_return;
    if (auto hit = pipeline().cachedImage(url, pixels)) {
        m_image = std::move(hit);
        Q_EMIT imageChanged();
        update();
        co_return;
    }
    // Requested before the preview is awaited, so the small image does not hold back the full one.
    auto full = base::spawnTask(asio::make_strand(mainExecutor()), pipeline().image(url, pixels));
    // A superseded run drops what arrives for it, so it never overwrites its successor's images.
    if (!m_image && !m_preview) {
        auto preview = co_await pipeline().image(url, QSizeF(48, 48));
        // Tested again because the members may have changed during the wait.
        if (preview && !m_image && !m_preview) {
            co_await ViewTask::throwIfCancelled();
            m_preview = std::move(preview);
            update();
        }
    }
    auto image = co_await full.joinLinked();
    // Without a result, whatever is already shown stays.
    if (image) {
        co_await ViewTask::throwIfCancelled();
        m_image = std::move(image);
        Q_EMIT imageChanged();
        update();
    }
}

void ArtworkItem::paint(QPainter* painter) {
    const QRectF rect(0, 0, width(), height());
    if (m_blur > 0) {
        // A blur this strong loses nothing at an eighth of the size, and costs a sixty-fourth.
        constexpr double kShrink = 8;
        // At least one pixel each way, since a side under 4 points would round to zero.
        const QSize small = (rect.size() / kShrink).toSize().expandedTo(QSize(1, 1));
        QImage content(small, QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        {
            QPainter p(&content);
            // Uses the rounded size, not 1/8, so the content fills the image exactly: 100 points
            // become 13 pixels, a scale of 0.13.
            p.scale(small.width() / rect.width(), small.height() / rect.height());
            paintContent(&p, rect);
        }
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The radius shrinks with the image: 40 points become 5 of its pixels.
        painter->drawImage(rect, shadow::blurred(content, m_blur / kShrink));
        return;
    }
    if (m_radius <= 0) {
        // Cuts off what drawFilled() lets hang over the edges.
        painter->setClipRect(rect);
        paintContent(painter, rect);
        return;
    }
    // Clip paths are not antialiased: draw into a layer and fill the rounded shape with it.
    const double dpr = scale();
    // The layer is in device pixels, so 100 points at a ratio of 2 take 200 pixels; the brush is
    // scaled back by 1/2 below to fit the item again.
    const QSize pixels = (rect.size() * dpr).toSize();
    if (pixels.isEmpty()) return;
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is read as a brush.
        QPainter p(&layer);
        p.scale(dpr, dpr);
        paintContent(&p, rect);
    }
    QBrush brush(layer);
    brush.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(rect, m_radius, m_radius);
}

void ArtworkItem::paintContent(QPainter* painter, const QRectF& rect) const {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Comes first because m_preview is not cleared when the full image arrives.
    if (m_image) {
        drawFilled(painter, *m_image, rect);
        return;
    }
    paintPlaceholder(painter, rect);
    if (m_preview) {
        // A 48-pixel preview drawn large with smooth scaling reads as a blur; soften it further.
        painter->setOpacity(0.92);
        // Expanding keeps the shorter side at 12: a 48 by 36 preview becomes 16 by 12.
        const QImage soft = m_preview->scaled(12, 12, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        drawFilled(painter, soft, rect);
        painter->setOpacity(1);
    }
}

void ArtworkItem::paintPlaceholder(QPainter* painter, const QRectF& rect) const {
    const PlaceholderColours c = placeholderColours(m_hue, m_variant);
    // Even variants run from the top left corner, odd ones from the top right; the glow starts in
    // the same corner.
    QLinearGradient base(c.even ? rect.topLeft() : rect.topRight(), c.even ? rect.bottomRight() : rect.bottomLeft());
    base.setColorAt(0, hsb(c.baseHue, 0.55, 0.86));
    base.setColorAt(1, hsb(c.secondHue, 0.80, 0.36));
    painter->fillRect(rect, base);

    QRadialGradient glow(c.even ? rect.topLeft() : rect.topRight(), 220);
    glow.setColorAt(0, QColor(255, 255, 255, static_cast<int>(0.28 * 255)));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter->fillRect(rect, glow);

    if (!m_symbol.isEmpty()) {
        if (const auto file = icons::fileFor(ui::utf8(m_symbol))) {
            QSvgRenderer renderer(*file);
            const QRectF target = placeholderSymbolRect(rect, m_symbolArea, renderer.defaultSize());
            // Keeps the glyph image from rounding down to an empty one.
            if (target.width() >= 1 && target.height() >= 1) {
                QImage glyph(target.size().toSize(), QImage::Format_ARGB32_Premultiplied);
                glyph.fill(Qt::transparent);
                {
                    QPainter p(&glyph);
                    p.setRenderHint(QPainter::Antialiasing);
                    renderer.render(&p);
                    // SourceIn keeps the glyph's alpha and replaces its colour, so an icon of any
                    // colour turns white.
                    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                    p.fillRect(glyph.rect(), Qt::white);
                }
                painter->setOpacity(0.18);
                // The copy detaches when painted on, so blackening it leaves the glyph white.
                QImage shadow = glyph;
                {
                    QPainter p(&shadow);
                    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                    p.fillRect(shadow.rect(), Qt::black);
                }
                painter->drawImage(target.translated(0, 3), shadow);
                painter->setOpacity(0.3);
                painter->drawImage(target, glyph);
                // The painter belongs to the caller and the shade follows, so full opacity must be
                // restored.
                painter->setOpacity(1);
            }
        }
    }

    // Starts fully clear at the middle, so the shaded lower half shows no edge there.
    QLinearGradient shade(QPointF(rect.center().x(), rect.center().y()), QPointF(rect.center().x(), rect.bottom()));
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, static_cast<int>(0.22 * 255)));
    painter->fillRect(QRectF(rect.left(), rect.center().y(), rect.width(), rect.height() / 2), shade);
}

}  // namespace pellora::ui
