// Shadow pictures made on the processor: what a nine-patch stretch needs of them (a flat middle row
// and column), the colour they carry, where they fade out, how the provider reads its address, and
// that a view's shadow is made off the main thread and then drawn.
#include <memory>
#include <string>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/ShadowImage.hpp"
#include "ui/window/UiSetup.hpp"

namespace pellora::ui::shadow {
namespace {

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

TEST(ShadowImage, AStretchedSideRepeatsAMiddleThatNoCornerReaches) {
    struct Row {
        double blur, corner;
    };
    for (const Row row : {Row{8, 22}, Row{7, 10}, Row{3, 7}, Row{2, 0}}) {
        const Spec spec{.blur = row.blur, .corner = row.corner, .shape = QSize(2000, 2000), .colour = Qt::black};
        const QImage image = picture(spec);
        const int longest = longestDrawn(spec);
        ASSERT_EQ(image.width(), longest + 2 * margin(spec));
        const int middle = image.width() / 2;
        for (int y = 0; y < image.height(); ++y) {
            EXPECT_NEAR(alphaAt(image, middle - 1, y), alphaAt(image, middle, y), 1) << row.blur << " " << y;
            EXPECT_NEAR(alphaAt(image, middle + 1, y), alphaAt(image, middle, y), 1) << row.blur << " " << y;
            EXPECT_NEAR(alphaAt(image, y, middle - 1), alphaAt(image, y, middle), 1) << row.blur << " " << y;
        }
        // The shape's inside carries the colour's own opacity; the picture's rim has faded out.
        EXPECT_EQ(alphaAt(image, middle, middle), 255);
        EXPECT_LE(alphaAt(image, 0, middle), 2);
        EXPECT_LE(alphaAt(image, 0, 0), 1);
        // The fall-off is monotonic from the rim inwards.
        for (int x = 1; x <= middle; ++x) EXPECT_GE(alphaAt(image, x, middle), alphaAt(image, x - 1, middle));
    }
}

TEST(ShadowImage, ASmallShapeIsDrawnWholeAndNotStretched) {
    const QColor colour(0, 0, 0, 89);
    const auto placed = placement(3, 7, QSizeF(14, 14), colour);
    EXPECT_EQ(placed.source, QStringLiteral("image://shadow/3/7/14x14/#59000000"));
    const QImage image = picture({.blur = 3, .corner = 7, .shape = QSize(14, 14), .colour = colour});
    ASSERT_EQ(image.width(), 14 + 2 * placed.margin);
    // Left and right borders leave two columns: the picture is drawn at its own size.
    EXPECT_EQ(image.width() - 2 * placed.borderX, 2);
    EXPECT_EQ(image.height() - 2 * placed.borderY, 2);
    EXPECT_NEAR(alphaAt(image, image.width() / 2, image.height() / 2), 89, 1);
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_EQ(qRed(centre), 0);
}

TEST(ShadowImage, TheProviderReadsItsAddressAndMakesNothingOfAWrongOne) {
    Provider provider;
    QSize size;
    const QImage image = provider.requestImage(QStringLiteral("8/22/140x44/#59ff2d55"), &size, {});
    EXPECT_EQ(size, image.size());
    const int m = margin({.blur = 8, .corner = 22, .shape = {}, .colour = {}});
    EXPECT_EQ(image.height(), 44 + 2 * m);
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(qAlpha(centre), 0x59, 1);
    EXPECT_GT(qRed(centre), qBlue(centre));

    for (const char* wrong : {"", "8/22", "x/y/zxw/#nothing", "8/22/140x44/not-a-colour"}) {
        const QImage made = provider.requestImage(QString::fromLatin1(wrong), &size, {});
        ASSERT_FALSE(made.isNull()) << wrong;
        EXPECT_EQ(alphaAt(made, made.width() / 2, made.height() / 2), 0) << wrong;
    }
}

TEST(ShadowImage, AViewsShadowIsMadeOffTheMainThreadAndDrawnOnceItArrives) {
    QQmlEngine engine;
    prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
        import QtQuick
        import QtQuick.Window
        import Pellora.Ui
        Window {
            width: 240
            height: 160
            color: "white"
            ShadowImage {
                objectName: "shadow"
                x: 60; y: 40; width: 120; height: 80
                blur: 12
                cornerRadius: 10
                color: "#ff0000ff"
            }
        })"),
                      QUrl(QStringLiteral("qrc:/tests/ShadowImage.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* shadow = window->findChild<QQuickItem*>(QStringLiteral("shadow"));
    ASSERT_TRUE(shadow);
    QQuickItem* picture = nullptr;
    for (QQuickItem* child : shadow->childItems())
        if (child->property("border").isValid()) picture = child;
    ASSERT_TRUE(picture);
    // Still being made when the view has been created: the main thread did not make it.
    constexpr int kLoading = 2;
    constexpr int kReady = 1;
    EXPECT_EQ(picture->property("status").toInt(), kLoading);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->property("status").toInt() == kReady; }));
    QImage drawn;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        drawn = window->grabWindow();
        return qBlue(drawn.pixel(120, 80)) > 200 && qRed(drawn.pixel(120, 80)) < 40;
    })) << "centre "
        << std::hex << drawn.pixel(120, 80);
    // It fades out past the shape, to the window's own colour.
    EXPECT_EQ(drawn.pixel(4, 4), qRgb(255, 255, 255));
    EXPECT_GT(qRed(drawn.pixel(55, 80)), 40);
    EXPECT_LT(qRed(drawn.pixel(55, 80)), 250);
}

}  // namespace
}  // namespace pellora::ui::shadow
