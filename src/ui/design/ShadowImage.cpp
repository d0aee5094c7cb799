#include "ui/design/ShadowImage.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>
#include <QPainterPath>

namespace pellora::ui::shadow {

namespace {

// One pass of a Gaussian with deviation `sigma` along rows (`horizontal`) or columns of a plane of
// alpha values.
// The index of pixel (x, y) in a plane `width` pixels wide, row after row.
std::size_t cell(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

int reach(double sigma) { return sigma > 0.01 ? static_cast<int>(std::ceil(3 * sigma)) : 0; }

// The Gaussian's deviation for a blur radius, as Qt's graphical effects take it: the shadow fades
// out about the radius past the shape.
double deviation(double blur) { return blur > 0 ? (blur + 1) / 3.3333 : 0; }

// Outside the plane: nothing (a shape's shadow), or its edge carried on (a picture's blur).
enum class Border { empty, clamped };

void blurPass(std::vector<float>& plane, int width, int height, double sigma, bool horizontal,
              Border border = Border::empty) {
    const int taps = reach(sigma);
    // kernel[k] weighs the pixel k - taps away.
    std::vector<float> kernel;
    float sum = 0;
    for (int k = -taps; k <= taps; ++k) {
        const auto value = static_cast<float>(std::exp(-(k * k) / (2 * sigma * sigma)));
        kernel.push_back(value);
        sum += value;
    }
    for (auto& value : kernel) value /= sum;
    std::vector<float> out(plane.size(), 0);
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    for (int line = 0; line < lines; ++line) {
        for (int at = 0; at < length; ++at) {
            float total = 0;
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                int from = at + static_cast<int>(k) - taps;
                if (from < 0 || from >= length) {
                    if (border == Border::empty) continue;
                    from = std::clamp(from, 0, length - 1);
                }
                const std::size_t index = horizontal ? cell(from, line, width) : cell(line, from, width);
                total += plane[index] * kernel[k];
            }
            out[horizontal ? cell(at, line, width) : cell(line, at, width)] = total;
        }
    }
    plane.swap(out);
}

}  // namespace

int margin(const Spec& spec) { return reach(deviation(spec.blur)); }

int longestDrawn(const Spec& spec) {
    // Corners at both ends, and on each side of the middle row as much straight edge as the blur
    // reaches, so that the middle row is what a side of any length shows there.
    const int corner = static_cast<int>(std::ceil(std::max(0.0, spec.corner)));
    return 2 * (corner + margin(spec)) + 1;
}

QImage picture(const Spec& spec) {
    const int inset = margin(spec);
    const int longest = longestDrawn(spec);
    const int shapeWidth = std::clamp(spec.shape.width(), 1, longest);
    const int shapeHeight = std::clamp(spec.shape.height(), 1, longest);
    const int width = shapeWidth + 2 * inset;
    const int height = shapeHeight + 2 * inset;
    // The shape's coverage, drawn antialiased into a mask.
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF shape(inset, inset, shapeWidth, shapeHeight);
        const double corner = std::min({std::max(0.0, spec.corner), shape.width() / 2, shape.height() / 2});
        path.addRoundedRect(shape, corner, corner);
        painter.fillPath(path, Qt::black);
    }
    return shadowOf(mask, spec.blur, spec.colour);
}

QImage shadowOf(const QImage& shape, double blur, const QColor& colour) {
    const QImage mask = shape.convertToFormat(QImage::Format_Alpha8);
    const int width = mask.width();
    const int height = mask.height();
    std::vector<float> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) plane[cell(x, y, width)] = row[x] / 255.0f;
    }
    const double sigma = deviation(blur);
    if (sigma > 0.01) {
        blurPass(plane, width, height, sigma, true);
        blurPass(plane, width, height, sigma, false);
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor rgb = colour.toRgb();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double alpha = std::clamp(static_cast<double>(plane[cell(x, y, width)]) * rgb.alphaF(), 0.0, 1.0);
            const auto channel = [alpha](double value) { return static_cast<int>(std::lround(value * alpha * 255)); };
            row[x] = qRgba(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()),
                           static_cast<int>(std::lround(alpha * 255)));
        }
    }
    return image;
}

Placement placement(double blur, double corner, QSizeF size, const QColor& colour) {
    Spec spec{.blur = blur, .corner = corner, .shape = {}, .colour = colour};
    const int longest = longestDrawn(spec);
    spec.shape = QSize(std::clamp(static_cast<int>(std::lround(size.width())), 1, longest),
                       std::clamp(static_cast<int>(std::lround(size.height())), 1, longest));
    Placement result;
    result.margin = margin(spec);
    // One row or column of the middle stands for the rest; a side drawn whole is not stretched.
    result.borderX = (spec.shape.width() - 1) / 2 + result.margin;
    result.borderY = (spec.shape.height() - 1) / 2 + result.margin;
    result.source = QStringLiteral("image://shadow/%1/%2/%3x%4/%5")
                        .arg(blur)
                        .arg(corner)
                        .arg(spec.shape.width())
                        .arg(spec.shape.height())
                        .arg(colour.name(QColor::HexArgb));
    return result;
}

QImage blurred(const QImage& image, double radius) {
    const double sigma = deviation(radius);
    if (image.isNull() || sigma <= 0.01) return image;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    const int height = source.height();
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Each premultiplied channel on its own: blue, green, red, alpha.
    for (int channel = 0; channel < 4; ++channel) {
        const int shift = 8 * channel;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < width; ++x) plane[cell(x, y, width)] = static_cast<float>((row[x] >> shift) & 0xFF);
        }
        blurPass(plane, width, height, sigma, true, Border::clamped);
        blurPass(plane, width, height, sigma, false, Border::clamped);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const auto value = static_cast<QRgb>(std::clamp(std::lround(plane[cell(x, y, width)]), 0L, 255L));
                row[x] = channel == 0 ? value : (row[x] | (value << shift));
            }
        }
    }
    return out;
}

// Made on Qt Quick's image reader thread, never the main thread: a view shows its shadow from the
// frame after the picture is made (from the first frame, once it is in the image cache).
Provider::Provider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage Provider::requestImage(const QString& id, QSize* size, const QSize&) {
    // "<blur>/<corner>/<width>x<height>/<#aarrggbb>"
    const auto parts = id.split(u'/');
    Spec spec;
    if (parts.size() == 4) {
        spec.blur = std::clamp(parts[0].toDouble(), 0.0, 64.0);
        spec.corner = std::clamp(parts[1].toDouble(), 0.0, 256.0);
        const auto size = parts[2].split(u'x');
        if (size.size() == 2)
            spec.shape = QSize(std::clamp(size[0].toInt(), 1, 4096), std::clamp(size[1].toInt(), 1, 4096));
        spec.colour = QColor(parts[3]);
    }
    if (!spec.colour.isValid()) spec.colour = Qt::transparent;
    QImage image = picture(spec);
    if (size) *size = image.size();
    return image;
}

}  // namespace pellora::ui::shadow
