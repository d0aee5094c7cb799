// The text shadow lies under the glyphs the Text really draws: its coverage, laid out by the item,
// is compared with the ink of the Text rendered in a window, across alignments, wrapping, eliding
// and padding, and it follows the Text as its text and width change.
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/TextShadow.hpp"
#include "ui/window/UiSetup.hpp"

using namespace pellora;

namespace {

// The two shares catch opposite errors: a shape that is too big covers all the ink but lies partly
// off it, and one that is too small does the reverse. The row counts catch a line too many or too
// few.
struct Overlap {
    double inkCovered = 0;  // of the Text's ink, how much the shadow's shape covers
    double shapeInked = 0;  // of the shadow's shape, how much lies on ink
    int inkRows = 0;        // rows with ink
    int shapeRows = 0;      // rows with shape
};

// Each pixel counts as covered when a pixel within one of it is (the window's glyphs and the
// processor's are rasterised apart, so edges differ by a pixel).
bool near(const QImage& image, int x, int y, const auto& dark) {
    // Looks at the three by three block around the pixel. The bounds are tested before `dark` is
    // called, because reading a pixel outside a QImage is not valid.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < image.width() && py < image.height() && dark(image, px, py)) return true;
        }
    return false;
}

// Lays the shape over the window and measures the match in both directions. Shape pixel (0, 0)
// belongs one margin up and left of the Text: with the Text at (30, 40) and a margin of 8 it is
// window pixel (22, 32). Pixels are matched one to one, so the grab must have a device pixel ratio
// of 1.
Overlap compare(const QImage& window, QPointF textAt, const QImage& shape, int margin) {
    // Ink is black on white, so a low grey value means a glyph; the shape is judged by its alpha.
    // Both cuts leave out the pale, antialiased edge pixels.
    const auto ink = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 110; };
    const auto covered = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 110; };
    const int left = static_cast<int>(textAt.x()) - margin;
    const int top = static_cast<int>(textAt.y()) - margin;
    int inks = 0, inksCovered = 0, shapes = 0, shapesInked = 0;
    Overlap result;
    for (int y = 0; y < shape.height(); ++y) {
        bool inkRow = false, shapeRow = false;
        for (int x = 0; x < shape.width(); ++x) {
            const int wx = left + x, wy = top + y;
            const bool inWindow = wx >= 0 && wy >= 0 && wx < window.width() && wy < window.height();
            if (inWindow && ink(window, wx, wy)) {
                ++inks;
                inkRow = true;
                inksCovered += near(shape, x, y, covered) ? 1 : 0;
            }
            if (covered(shape, x, y)) {
                ++shapes;
                shapeRow = true;
                // `near` walks in the shape's coordinates and checks the shape's bounds, so this
                // test ignores the image it is handed, moves the point into the window and checks
                // the bounds there again.
                const auto inkAt = [&](const QImage&, int sx, int sy) {
                    const int ox = left + sx, oy = top + sy;
                    return ox >= 0 && oy >= 0 && ox < window.width() && oy < window.height() && ink(window, ox, oy);
                };
                shapesInked += near(shape, x, y, inkAt) ? 1 : 0;
            }
        }
        result.inkRows += inkRow ? 1 : 0;
        result.shapeRows += shapeRow ? 1 : 0;
    }
    // With no ink or no shape the share is 0, not a division by zero, so an empty picture fails
    // the test instead of passing it.
    result.inkCovered = inks ? double(inksCovered) / inks : 0;
    result.shapeInked = shapes ? double(shapesInked) / shapes : 0;
    return result;
}

}  // namespace

TEST(TextShadow, LiesUnderTheGlyphsTheTextDraws) {
    struct Case {
        const char* name;
        const char* text;
        const char* properties;
    };
    const Case cases[] = {
        {"one line", "Pellora Test Pattern", ""},
        {"centred and wrapped", "The Pellora Test Pattern of the demo series",
         "horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap"},
        {"cut to two lines and elided", "The Pellora Test Pattern of the demo series, and a long tail after it",
         "wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight"},
        {"right-aligned with padding", "Pellora",
         "horizontalAlignment: Text.AlignRight; leftPadding: 12; topPadding: 6"},
    };
    // Each case gets its own engine and window, so no layout is carried over from the case before.
    for (const auto& c : cases) {
        QQmlEngine engine;
        ui::prepareEngine(engine);
        QQmlComponent component(&engine);
        // The properties are pasted in as QML source at %2. The shadow's colour is transparent so
        // that it leaves no ink in the grab, while its shape can still be read from the item.
        component.setData(QStringLiteral(R"(
            import QtQuick
            import QtQuick.Window
            import Pellora.Ui
            Window {
                width: 400
                height: 200
                color: "white"
                Text {
                    objectName: "text"
                    x: 30
                    y: 40
                    width: 240
                    textFormat: Text.PlainText
                    font.pixelSize: 26
                    font.bold: true
                    color: "black"
                    text: "%1"
                    %2
                    TextShadow { objectName: "shadow"; blur: 4; color: "transparent" }
                }
            })")
                              .arg(QString::fromUtf8(c.text), QString::fromUtf8(c.properties))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/tests/TextShadow.qml")));
        // The object is declared after the engine and the component, so it is destroyed before
        // them.
        std::unique_ptr<QObject> object(component.create());
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* text = window->findChild<QQuickItem*>(QStringLiteral("text"));
        auto* shadow = window->findChild<ui::TextShadowItem*>(QStringLiteral("shadow"));
        ASSERT_TRUE(text && shadow);
        // The item reaches one margin past the Text on each side, so its x is minus the margin.
        // Its y would not do, since the default offset moves it down.
        const int margin = static_cast<int>(-shadow->x());
        EXPECT_EQ(shadow->width(), text->width() + 2 * margin) << c.name;
        EXPECT_EQ(shadow->height(), text->height() + 2 * margin) << c.name;
        const QImage grabbed = window->grabWindow();
        // The shape is placed by the margin alone, without that offset: what is compared is the
        // outline against the glyphs, not the place where the shadow falls.
        const auto overlap = compare(grabbed, text->position(), shadow->shape(), margin);
        EXPECT_GT(overlap.inkCovered, 0.9) << c.name;
        EXPECT_GT(overlap.shapeInked, 0.9) << c.name;
        // Three rows of slack allow for the edges of separately rasterised lines, but not for a
        // missing line of 26-pixel text.
        EXPECT_NEAR(overlap.shapeRows, overlap.inkRows, 3) << c.name;
    }
}

TEST(TextShadow, FollowsTheTextAsItChanges) {
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Pellora.Ui
        Text {
            width: 100
            wrapMode: Text.WordWrap
            font.pixelSize: 20
            text: "One"
            TextShadow {}
        })",
                      QUrl(QStringLiteral("qrc:/tests/TextShadowFollows.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* text = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(text) << component.errorString().toStdString();
    auto* shadow = text->findChild<ui::TextShadowItem*>();
    ASSERT_TRUE(shadow);
    // Asks for the shape anew on each call, so it sees the layout as it is then. Any alpha above
    // zero marks a row, and the inner loop stops at the first such pixel.
    const auto rowsWithShape = [&] {
        const QImage shape = shadow->shape();
        int rows = 0;
        for (int y = 0; y < shape.height(); ++y) {
            bool any = false;
            for (int x = 0; x < shape.width() && !any; ++x) any = qAlpha(shape.pixel(x, y)) > 0;
            rows += any ? 1 : 0;
        }
        return rows;
    };
    const int oneLine = rowsWithShape();
    EXPECT_GT(oneLine, 0);
    // Behind the glyphs, and below them by the default offset.
    EXPECT_LT(shadow->z(), 0);
    // Margins above and below cancel out in the middle, so what remains is the offset: -m + 2 + (h
    // + 2m) / 2 is h / 2 + 2.
    EXPECT_GT(shadow->y() + shadow->height() / 2, text->height() / 2);

    // No events are processed between the change and the reading, so the shape must be up to date
    // as soon as it is asked for. At 100 pixels wide this text wraps, hence more than twice the
    // rows.
    text->setProperty("text", QStringLiteral("One two three four five six seven"));
    EXPECT_GT(rowsWithShape(), 2 * oneLine);
    // y is the offset 2 less the margin, so -2y falls 4 short of two margins; the 2 * 2 puts that
    // back.
    EXPECT_EQ(shadow->height(), text->height() - 2 * shadow->y() + 2 * 2);
    text->setWidth(600);
    // There is no sideways offset, so -2x is exactly two margins.
    EXPECT_EQ(shadow->width(), 600 - 2 * shadow->x());
    // At 600 pixels the text is on one line again. It may still have a few more rows than "One",
    // which has no tall letters after the first, so the limit is double and not equality.
    EXPECT_LT(rowsWithShape(), 2 * oneLine);
}
