/*
 * Checks the fixed sample titles behind the gallery and then the gallery view itself. The first
 * test compares the sample list field by field. The second loads the QML page into an engine
 * without a window, gives it a size and walks its visual items to find the cards and named
 * controls. It reads their properties to check focus, card width and the states of a button and a
 * ring.
 */
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "app/screens/gallery/GallerySamples.hpp"
#include "ui/models/CatalogueLayout.hpp"
#include "ui/window/UiSetup.hpp"

using namespace pellora;

TEST(GallerySamples, FiveFixedTitlesInOrder) {
    const auto& samples = app::gallerySamples();
    ASSERT_EQ(samples.size(), 5u);
    const char* ids[] = {"a", "b", "c", "d", "e"};
    const char* titles[] = {"Amber Skies", "Harbor Lights", "Northern Static", "Night Ferry", "Foxglove"};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].id, QString::fromUtf8(ids[i]));
        EXPECT_EQ(samples[i].title, QString::fromUtf8(titles[i]));
        EXPECT_EQ(samples[i].year, 0);
        EXPECT_FALSE(samples[i].isInLibrary);
    }
    EXPECT_EQ(samples[0].quality, ui::Quality::p1080);
    EXPECT_EQ(samples[1].watch, ui::WatchState::inProgress(0.55));
    EXPECT_EQ(samples[2].availability, ui::Availability::downloading);
    EXPECT_EQ(samples[2].downloadFraction, 0.42);
    EXPECT_EQ(samples[3].watch, ui::WatchState::watched());
    EXPECT_EQ(samples[4].availability, ui::Availability::queued);
    // Built once and shared.
    EXPECT_EQ(&app::gallerySamples(), &samples);
}

TEST(GalleryView, OpensWithTheFirstCardFocusedAndFollowsTheSizeSlider) {
    // Declared before the component and the gallery, so it is destroyed after them; QML objects
    // must not outlive their engine.
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Pellora/App/screens/gallery/GalleryView.qml")));
    // create() hands ownership to the caller and returns null when the page fails to load, in
    // which case the component's error text is the only clue.
    std::unique_ptr<QObject> gallery(component.create());
    ASSERT_TRUE(gallery) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(gallery.get());
    ASSERT_TRUE(root);
    // No window sizes the root here, so the test has to do it for the layout to have room.
    root->setSize(QSizeF(1320, 840));

    // The items drawn inside the gallery, through the scroll view's content.
    const auto items = [&] {
        // Walks childItems(), the visual tree, since delegates in a scroll view needn't be QObject
        // children of the root. The list is gathered afresh on every call, so no pointer is kept
        // across a layout change. The order is that of a stack and not of the screen.
        std::vector<QQuickItem*> all;
        std::vector<QQuickItem*> pending{root};
        while (!pending.empty()) {
            QQuickItem* item = pending.back();
            pending.pop_back();
            all.push_back(item);
            for (QQuickItem* child : item->childItems()) pending.push_back(child);
        }
        return all;
    };
    // Returns null when nothing has the name, so each caller asserts before using the result.
    const auto named = [&](const char* name) -> QQuickItem* {
        for (QQuickItem* item : items()) {
            if (item->objectName() == QLatin1String(name)) return item;
        }
        return nullptr;
    };
    const auto cards = [&] {
        std::vector<QQuickItem*> found;
        for (QQuickItem* item : items()) {
            // A card is known by having both properties; an item with only one of them isn't
            // counted.
            if (item->property("item").isValid() && item->property("selection").isValid()) found.push_back(item);
        }
        return found;
    };
    ASSERT_EQ(cards().size(), 5u);
    int focused = 0;
    for (QQuickItem* card : cards()) {
        if (card->property("selection").toInt() == ui::qmlenums::CardSelection::Focused) {
            ++focused;
            const auto* model = qvariant_cast<QObject*>(card->property("item"));
            ASSERT_TRUE(model);
            EXPECT_EQ(model->property("title").toString(), u"Amber Skies");
        }
        EXPECT_EQ(card->width(), 150);
    }
    // Counting over all five cards also rules out a second focused one.
    EXPECT_EQ(focused, 1);

    auto* slider = named("cardWidthSlider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->property("from").toDouble(), 110);
    EXPECT_EQ(slider->property("to").toDouble(), 260);
    // The two ends of the slider's range are set on the root directly, and the cards must follow
    // at once through their bindings. The slider itself isn't moved.
    for (const double width : {260.0, 110.0}) {
        root->setProperty("cardWidth", width);
        for (QQuickItem* card : cards()) EXPECT_EQ(card->width(), width);
    }

    auto* disabled = named("disabledButton");
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(disabled->isEnabled());
    auto* ring = named("spinningRing");
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->property("determinate").toBool());
}
