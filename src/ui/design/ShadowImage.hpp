#pragma once
// Soft shadows drawn from pictures made on the processor instead of by run-time effects: a rounded
// rectangle of one colour, blurred as a Gaussian of the given radius. Along a side longer than the
// corners and the blur's reach need, the picture holds one row (or column) of the straight middle
// and QML's `ShadowImage` stretches it as a nine-patch, so one small picture serves a shadow of any
// length. The scene graph draws it as any other image: a shadow adds no shader for the OpenGL
// driver to compile and no offscreen pass.
//
// The image provider answers "image://shadow/<blur>/<corner>/<width>x<height>/<#aarrggbb>" with
// the picture for that blur radius, corner radius, shape size and colour, off the main thread.
// Pure functions; any thread.

#include <qqmlintegration.h>
#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace pellora::ui::shadow {

struct Spec {
    double blur = 0;    // the Gaussian's radius in points: the shadow reaches this far past the shape
    double corner = 0;  // the shape's corner radius
    QSize shape;        // the shape's size in points
    QColor colour;

    friend bool operator==(const Spec&, const Spec&) = default;
};

// How far the picture reaches past the shape on each side, in whole points.
int margin(const Spec& spec);
// The longest side a picture draws whole: past it a side is drawn at this length, its middle row
// or column standing for the rest.
int longestDrawn(const Spec& spec);
// The picture: the shape (its sides cut to `longestDrawn`) and `margin` of falling-off shadow
// around; premultiplied ARGB.
QImage picture(const Spec& spec);

// How QML lays the picture out for a shape of `size`: its address, how far it reaches past the shape,
// and the nine-patch borders across and down (the middle between them is stretched).
struct Placement {
    Q_GADGET
    QML_VALUE_TYPE(shadowPlacement)
    QML_UNCREATABLE("Placements come from Chrome.shadow")
    Q_PROPERTY(QString source MEMBER source CONSTANT)
    Q_PROPERTY(int margin MEMBER margin CONSTANT)
    Q_PROPERTY(int borderX MEMBER borderX CONSTANT)
    Q_PROPERTY(int borderY MEMBER borderY CONSTANT)
public:
    QString source;
    int margin = 0;
    int borderX = 0;
    int borderY = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement placement(double blur, double corner, QSizeF size, const QColor& colour);

// The soft shadow of what `shape` covers (its alpha), blurred by a Gaussian for `blur` points and
// drawn in `colour`, premultiplied ARGB of the same size: `shape` leaves `margin` free around what
// it covers, so the fall-off is not cut.
QImage shadowOf(const QImage& shape, double blur, const QColor& colour);

// `image` blurred as the shadows are, by a Gaussian for `radius` points, with the picture's edge
// pixels carried on past its borders (a blurred picture keeps its edges, it does not fade in). For
// a strong blur, pass a small copy and draw the result large: nothing is lost.
QImage blurred(const QImage& image, double radius);

class Provider final : public QQuickImageProvider {
public:
    Provider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace pellora::ui::shadow
