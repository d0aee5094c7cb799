/*
 * Pins the numbers and texts that the catalogue views are laid out with: card heights, grid
 * columns, key handling, shelf paging, placeholder hues and scroll limits. Those tests pass plain
 * values to free functions and compare the results, with no view created. The icon tests work on
 * real files instead: one scans the source tree for symbol names, another renders symbols and
 * counts their opaque pixels.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <QImage>

#include "ui/icons/IconTable.hpp"
#include "ui/models/CatalogueLayout.hpp"
#include "ui/views/ArtworkItem.hpp"

using namespace pellora::ui;
using namespace pellora::ui::layout;

TEST(PosterCard, ArtworkHeightsAndBadges) {
    EXPECT_EQ(cardArtworkHeight(160, ShelfStyle::poster), 240);
    // Heights are rounded to whole pixels with halves going up: 155 × 3/2 = 232.5 gives 233, and
    // below 200 × 9/16 = 112.5 gives 113.
    EXPECT_EQ(cardArtworkHeight(155, ShelfStyle::poster), 233);
    EXPECT_EQ(cardArtworkHeight(110, ShelfStyle::poster), 165);
    EXPECT_EQ(cardArtworkHeight(290, ShelfStyle::wide), 163);
    EXPECT_EQ(cardArtworkHeight(200, ShelfStyle::wide), 113);

    auto item = [](bool inLibrary, Availability a, WatchState w) {
        return PosterItem({.id = QStringLiteral("x"), .watch = w, .availability = a, .isInLibrary = inLibrary});
    };
    // Being in the library wins over a running download. Outside it, a queued or downloading state
    // wins over watched, so the checkmark for a watched title shows here only once it is local.
    EXPECT_EQ(cornerBadge(item(true, Availability::downloading, WatchState::unwatched())), CornerBadge::checkmark);
    EXPECT_EQ(cornerBadge(item(false, Availability::local, WatchState::watched())), CornerBadge::checkmark);
    EXPECT_EQ(cornerBadge(item(false, Availability::queued, WatchState::watched())), CornerBadge::queued);
    EXPECT_EQ(cornerBadge(item(false, Availability::downloading, WatchState::watched())), CornerBadge::downloadRing);
    EXPECT_EQ(cornerBadge(item(false, Availability::local, WatchState::unwatched())), CornerBadge::none);
    // A barely started title is raised to 0.04 and an overshoot is cut to 1.0, while a finished
    // one has no bar at all.
    EXPECT_EQ(watchBarFill(WatchState::inProgress(0.01)), 0.04);
    EXPECT_EQ(watchBarFill(WatchState::inProgress(1.2)), 1.0);
    EXPECT_FALSE(watchBarFill(WatchState::watched()));
}

TEST(PosterGrid, ColumnsCellsAndClampedPosterWidths) {
    EXPECT_EQ(gridMetrics(0, 160).columns, 1);
    EXPECT_EQ(gridMetrics(0, 160).cellWidth, 60);
    // Eight columns of 160 would need 1280 even without gaps. Seven of 165 take 1155, which leaves
    // 109 for the six gaps.
    const auto m = gridMetrics(1320, 160);  // available 1264: 7 columns of 165
    EXPECT_EQ(m.columns, 7);
    EXPECT_EQ(m.cellWidth, 165);
    // Dividing by such widths gives no usable column count, and converting NaN or infinity to an
    // integer is undefined in C++, so the function has to catch them first.
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const auto g = gridMetrics(1000, bad);
        EXPECT_GE(g.columns, 1);
        EXPECT_GE(g.cellWidth, 60);
    }
}

TEST(PosterGrid, KeyTable) {
    // Indices run along the rows: 0–3, 4–7, then 8 and 9. Down from 7 would reach 11 and is
    // clamped to 9, but down from 8 is already in the last row and selects nothing. An empty
    // select can still go with handled = true, which means the key is consumed without moving the
    // selection.
    struct Row {
        GridKey key;
        std::optional<int> current;
        std::optional<int> select;
        GridRequest request;
        bool handled;
    };
    // 10 items in 4 columns.
    const Row rows[] = {
        {GridKey::left, 0, 0, GridRequest::none, true},
        {GridKey::left, std::nullopt, 0, GridRequest::none, true},
        {GridKey::right, 9, 9, GridRequest::none, true},
        {GridKey::up, 2, std::nullopt, GridRequest::none, true},
        {GridKey::up, 6, 2, GridRequest::none, true},
        {GridKey::down, 5, 9, GridRequest::none, true},
        {GridKey::down, 7, 9, GridRequest::none, true},
        {GridKey::down, 8, std::nullopt, GridRequest::none, true},
        {GridKey::home, 5, 0, GridRequest::none, true},
        {GridKey::end, 0, 9, GridRequest::none, true},
        {GridKey::pageDown, std::nullopt, 9, GridRequest::none, true},
        {GridKey::pageUp, std::nullopt, 0, GridRequest::none, true},
        {GridKey::enter, 3, std::nullopt, GridRequest::play, true},
        {GridKey::enter, std::nullopt, std::nullopt, GridRequest::none, false},
        {GridKey::space, 3, std::nullopt, GridRequest::preview, true},
        {GridKey::other, 3, std::nullopt, GridRequest::none, false},
    };
    for (const Row& row : rows) {
        const auto r = gridKey(row.key, false, false, row.current, 10, 4, false);
        EXPECT_EQ(r.handled, row.handled) << static_cast<int>(row.key);
        EXPECT_EQ(r.select, row.select) << static_cast<int>(row.key);
        EXPECT_EQ(r.request, row.request) << static_cast<int>(row.key);
    }
    // The first flag turns down into open, the second leaves an arrow key unhandled, and escape is
    // consumed only when the last flag is set.
    EXPECT_EQ(gridKey(GridKey::down, true, false, 2, 10, 4, false).request, GridRequest::open);
    EXPECT_FALSE(gridKey(GridKey::left, false, true, 2, 10, 4, false).handled);
    EXPECT_FALSE(gridKey(GridKey::escape, false, false, 2, 10, 4, false).handled);
    EXPECT_EQ(gridKey(GridKey::escape, false, false, 2, 10, 4, true).request, GridRequest::cancel);
    // With no items there is no index to select, so the key is left unhandled.
    EXPECT_FALSE(gridKey(GridKey::left, false, false, std::nullopt, 0, 4, true).handled);
}

TEST(ShelfRow, PageStepsAndTargets) {
    EXPECT_EQ(shelfPageStep(1000, ShelfStyle::poster), 5);
    EXPECT_EQ(shelfPageStep(1000, ShelfStyle::wide), 2);
    // At least one, so that paging still moves when the shelf has no width yet.
    EXPECT_EQ(shelfPageStep(0, ShelfStyle::poster), 1);
    // The target is clamped to the item range: 8 + 5 = 13 becomes 9, and 2 − 5 = −3 becomes 0.
    // Without a current position the count starts from 0.
    EXPECT_EQ(shelfScrollTarget(8, 5, 10), 9);
    EXPECT_EQ(shelfScrollTarget(2, -5, 10), 0);
    EXPECT_EQ(shelfScrollTarget(std::nullopt, 5, 10), 5);
}

TEST(HeroHeader, Parallax) {
    EXPECT_EQ(heroParallax(0, false), 0);
    // An offset of −100 shifts by 40, a positive offset by nothing, and the flag switches the
    // effect off.
    EXPECT_EQ(heroParallax(-100, false), 40);
    EXPECT_EQ(heroParallax(30, false), 0);
    EXPECT_EQ(heroParallax(-100, true), 0);
}

TEST(EpisodeRow, Texts) {
    EpisodeModel e;
    e.number = 3;
    e.title = QStringLiteral("Pilot");
    e.availability = Availability::downloading;
    e.downloadFraction = 0.3;
    e.quality = Quality::p1080;
    e.runtimeMinutes = 0;
    EXPECT_EQ(episodeAccessibilityLabel(e), QStringLiteral("Episode 3, Pilot"));
    EXPECT_EQ(episodeAccessibilityValue(e), QStringLiteral("Unwatched, Downloading, 30%, 1080p"));
    EXPECT_EQ(episodeMetadataLine(e), QString());
    EXPECT_EQ(episodeTitleLine(e), QStringLiteral("3. Pilot"));
}

TEST(ArtworkView, PlaceholderHues) {
    // The second hue repeats after five variants, so 5 matches 0 and 6 matches 1.
    EXPECT_DOUBLE_EQ(placeholderColours(0.2, 0).secondHue, placeholderColours(0.2, 5).secondHue);
    EXPECT_TRUE(placeholderColours(0.2, 0).even);
    EXPECT_FALSE(placeholderColours(0.2, 1).even);
    EXPECT_DOUBLE_EQ(placeholderColours(0.2, 1).secondHue, placeholderColours(0.2, 6).secondHue);
    // In C++ −1 % 2 is −1, so a parity test against 1 would wrongly take this variant for even.
    EXPECT_FALSE(placeholderColours(0.2, -1).even);
    EXPECT_NEAR(placeholderColours(0.2, -1).secondHue, 0.2 + 0.06 - 0.012, 1e-12);
    EXPECT_NEAR(placeholderColours(1.25, 0).baseHue, 0.25, 1e-12);
    // Hues wrap around at 1: 0.97 + 0.06 = 1.03 becomes 0.03.
    EXPECT_NEAR(placeholderColours(0.97, 0).secondHue, 0.03, 1e-12);
}

// Every symbol name written in the sources must be in the icon table, and its file must exist.
TEST(IconTable, CoversEverySymbolUsedInTheCode) {
    for (const auto name : icons::knownSymbols()) {
        const auto file = icons::fileFor(name);
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(file);
        EXPECT_TRUE(std::filesystem::exists(file->toStdString())) << name;
    }
    EXPECT_FALSE(icons::fileFor("../../etc/passwd"));
    const std::filesystem::path src = std::filesystem::path(PELLORA_SOURCE_DIR) / "src";
    // Capture 1 is the quoted name after symbol, systemImage or icon, so icon: "goforward.10"
    // yields goforward.10. Names put together at run time are not found this way.
    const std::regex use(R"re((?:symbol|systemImage|icon)\s*[:=(]\s*(?:QStringLiteral\()?"([a-z0-9.]+)")re");
    std::set<std::string> missing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp" && ext != ".qml") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        for (std::sregex_iterator it(content.begin(), content.end(), use), end; it != end; ++it) {
            if (!icons::fileFor((*it)[1].str())) missing.insert((*it)[1].str());
        }
    }
    // The streamed operand is evaluated only when the expectation fails, so begin() is not
    // dereferenced on an empty set.
    EXPECT_TRUE(missing.empty()) << *missing.begin();
}

// Linux keyboards have no ⌘ or ⌥ key, so no symbol draws one (the toolbar's "Jump to…" names "command").
TEST(IconTable, NoSymbolDrawsAMacKeyGlyph) {
    for (const auto name : icons::knownSymbols()) {
        const QString file = icons::fileFor(name).value_or(QString());
        EXPECT_FALSE(file.endsWith(QStringLiteral("/command.svg")) || file.endsWith(QStringLiteral("/option.svg")))
            << name;
    }
    EXPECT_TRUE(icons::fileFor("command").value_or(QString()).endsWith(QStringLiteral("/keyboard.svg")));
}

// The skip symbols carry their "10" inside the arrow's circle; the plain arrows leave it empty.
TEST(IconTable, SkipSymbolsDrawTheirTenInsideTheArrow) {
    icons::IconProvider provider;
    // Counts the pixels that are more than half opaque in the central 12 × 12 square of a 64 × 64
    // image, 144 at most. The # of the colour is written as %23 within the query.
    const auto inkInside = [&](const char* symbol) {
        QSize size;
        const QImage image = provider.requestImage(QString::fromLatin1(symbol) + QStringLiteral("?color=%23ffffff"),
                                                   &size, QSize(64, 64));
        int ink = 0;
        for (int y = 26; y < 38; ++y) {
            for (int x = 26; x < 38; ++x) ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        return ink;
    };
    EXPECT_EQ(icons::captionFor("goforward.10"), QStringLiteral("10"));
    EXPECT_FALSE(icons::captionFor("goforward"));
    EXPECT_EQ(inkInside("goforward"), 0);
    EXPECT_EQ(inkInside("gobackward"), 0);
    EXPECT_GT(inkInside("goforward.10"), 10);
    EXPECT_GT(inkInside("gobackward.10"), 10);
}

TEST(CatalogueLayout, AListScrollsOnlyWhenItsContentAndMarginsAreTaller) {
    EXPECT_FALSE(layout::scrolls(600, 24, -2, 840));
    // 818.4 + 24 − 2 = 840.4 exceeds 840 by a fraction and is tolerated, while 820 gives 842 and
    // scrolls.
    EXPECT_FALSE(layout::scrolls(818.4, 24, -2, 840));  // rounding
    EXPECT_TRUE(layout::scrolls(820, 24, -2, 840));
}
