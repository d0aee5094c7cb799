/*
 * Draws a shadow from a second layout of the parent Text's string. A change of parent or of a
 * followed property leads to sourceChanged(), which copies the Text's values into m_source, fits
 * the item's position and size around the Text and asks for a repaint. paint() then works from
 * that copy alone: coverage() lays out and draws the glyphs, and shadow::shadowOf() blurs and
 * colours their alpha. Geometry and painting both take the blur's reach from margin(), so they
 * must keep using the same value for the shadow to line up with the glyphs.
 */
#include "ui/design/TextShadow.hpp"

#include <cmath>
#include <limits>

#include <QFontMetricsF>
#include <QMetaProperty>
#include <QPainter>
#include <QTextLayout>

#include "ui/design/ShadowImage.hpp"

namespace pellora::ui {

namespace {

// The Text's properties the layout depends on, each followed through its change signal.
constexpr const char* kFollowed[] = {"text",
                                     "font",
                                     "width",
                                     "height",
                                     "effectiveHorizontalAlignment",
                                     "wrapMode",
                                     "elide",
                                     "leftPadding",
                                     "rightPadding",
                                     "topPadding",
                                     "maximumLineCount",
                                     "lineCount"};

// A strong blur loses nothing when the coverage is made at half the size; it costs a quarter.
double shrinkFor(double blur) { return blur >= 8 ? 0.5 : 1.0; }

}  // namespace

TextShadowItem::TextShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Behind the glyphs of the Text it is inside.
    setZ(-1);
    // The base constructor sets the parent before this class's itemChange() can be called, so the
    // first parent has to be followed here.
    follow(parent);
}

void TextShadowItem::setBlur(double blur) {
    if (blur == m_blur) return;
    m_blur = blur;
    Q_EMIT lookChanged();
    // The blur decides the margin, so position and size must be worked out again, not just the
    // picture.
    sourceChanged();
}

void TextShadowItem::setColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    Q_EMIT lookChanged();
    // Colour moves nothing; a repaint from the same m_source is enough.
    update();
}

void TextShadowItem::setHorizontalOffset(double offset) {
    if (offset == m_horizontalOffset) return;
    m_horizontalOffset = offset;
    Q_EMIT lookChanged();
    sourceChanged();
}

void TextShadowItem::setVerticalOffset(double offset) {
    if (offset == m_verticalOffset) return;
    m_verticalOffset = offset;
    Q_EMIT lookChanged();
    sourceChanged();
}

// Depends on the blur alone: the default 12 gives a deviation of about 3.9, and three times that,
// rounded up, is 12 points.
int TextShadowItem::margin() const { return shadow::margin({.blur = m_blur, .corner = 0, .shape = {}, .colour = {}}); }

void TextShadowItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // The item is null when the parent is taken away; follow() then only drops the old connections
    // and empties the source.
    if (change == ItemParentHasChanged) follow(value.item);
}

// Connects by property name through the meta-object, so the Text's C++ class need not be known.
// The old connections go first, or a former parent would still trigger updates. The slot is looked
// up by its signature as a string, so renaming sourceChanged() means changing that string too.
void TextShadowItem::follow(QQuickItem* text) {
    for (const auto& connection : m_connections) disconnect(connection);
    m_connections.clear();
    if (text) {
        const QMetaMethod changed = metaObject()->method(metaObject()->indexOfSlot("sourceChanged()"));
        const QMetaObject* type = text->metaObject();
        for (const char* name : kFollowed) {
            const int index = type->indexOfProperty(name);
            // A property the parent lacks, or one without a change signal, is passed over.
            if (index >= 0 && type->property(index).hasNotifySignal())
                m_connections.push_back(connect(text, type->property(index).notifySignal(), this, changed));
        }
    }
    sourceChanged();
}

// Reads every value afresh whichever one changed, so m_source is replaced whole. Without a parent
// it becomes an empty Source, for which coverage() draws nothing.
void TextShadowItem::sourceChanged() {
    const QQuickItem* text = parentItem();
    Source source;
    if (text) {
        source.text = text->property("text").toString();
        source.font = text->property("font").value<QFont>();
        source.width = text->width();
        source.left = text->property("leftPadding").toDouble();
        source.right = text->property("rightPadding").toDouble();
        source.top = text->property("topPadding").toDouble();
        source.alignment = Qt::Alignment(text->property("effectiveHorizontalAlignment").toInt());
        source.wrapMode = text->property("wrapMode").toInt();
        source.maximumLineCount = text->property("maximumLineCount").toInt();
        source.elide = static_cast<Qt::TextElideMode>(text->property("elide").toInt());
    }
    m_source = source;
    const int reach = margin();
    // Shifting by the reach cancels the margin inside the picture. With blur 12 and offsets 0 and
    // 2, a Text of 100 by 20 gets an item at (-12, -10) of 124 by 44.
    setPosition({m_horizontalOffset - reach, m_verticalOffset - reach});
    setSize(text ? QSizeF(text->width() + 2 * reach, text->height() + 2 * reach) : QSizeF());
    update();
}

// Only the alpha of the result counts, so the pen colour is arbitrary as long as it is opaque.
// `size` is in image pixels, while `origin` and the source's measures are in unscaled points.
QImage TextShadowItem::coverage(const Source& source, QSize size, QPointF origin, double scale) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (source.text.isEmpty() || size.isEmpty()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    // Translating after scaling makes the origin scale too: 12 points at scale 0.5 land 6 pixels
    // in.
    painter.translate(origin + QPointF(source.left, source.top));
    painter.setPen(Qt::black);
    painter.setFont(source.font);
    // Padding wider than the Text would otherwise give a negative line width.
    const double width = std::max(0.0, source.width - source.left - source.right);
    QTextLayout layout(source.text, source.font);
    QTextOption option;
    option.setWrapMode(static_cast<QTextOption::WrapMode>(source.wrapMode));
    option.setAlignment(source.alignment & Qt::AlignHorizontal_Mask);
    layout.setTextOption(option);
    // Zero or less means no limit.
    const int most = source.maximumLineCount > 0 ? source.maximumLineCount : std::numeric_limits<int>::max();
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // With a limit of 2, a valid third line sets `cut` while `lines` stays 2, so the layout
        // may hold one line more than is drawn.
        if (lines == most) {
            cut = true;
            break;
        }
        // The width decides where this line ends, and so its height and where the next begins; it
        // must be set before either is used.
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    // A line made past the last one shown only says that the text goes on; it is not drawn.
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = i == lines - 1;
        // Half a point of slack keeps rounding from eliding a line that fits: at width 100, 100.4
        // is drawn whole and 100.6 is not.
        const bool overflows = line.naturalTextWidth() > width + 0.5;
        if (last && source.elide != Qt::ElideNone && (cut || overflows)) {
            // The last line shows what is left, elided to the width.
            const QString rest = source.text.mid(line.textStart()).simplified();
            // simplified() has turned line breaks into spaces, so everything left fits on one line
            // before it is shortened.
            const QString elided = QFontMetricsF(source.font).elidedText(rest, source.elide, width);
            painter.drawText(QRectF(0, line.y(), width, line.height()), int(option.alignment()) | Qt::AlignTop, elided);
        } else {
            line.draw(&painter, {0, 0});
        }
    }
    return image;
}

// Full size at any blur, whereas paint() makes its own coverage at half size from blur 8 up.
QImage TextShadowItem::shape() const {
    const int reach = margin();
    return coverage(m_source, size().toSize(), QPointF(reach, reach), 1.0);
}

// Picture and blur shrink together: at blur 12 an item of 124 by 44 is made as 62 by 22 with blur
// 6, then stretched over the item. The reach is passed unscaled because coverage() scales the
// origin itself.
void TextShadowItem::paint(QPainter* painter) {
    const double scale = shrinkFor(m_blur);
    const int reach = margin();
    const QSize size(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    const QImage shape = coverage(m_source, size, QPointF(reach, reach), scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), shadow::shadowOf(shape, m_blur * scale, m_color));
}

}  // namespace pellora::ui
