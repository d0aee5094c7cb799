#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "support/TestConstants.hpp"
#include "ui/components/CapsuleMask.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/design/Glass.hpp"
#include "ui/design/Tokens.hpp"

using namespace pellora::ui;
using namespace pellora::ui::chrome;

namespace {
using pellora::test::kNaN;
}  // namespace

TEST(GlassSurface, ReduceTransparencyIsOpaqueWhateverTheTint) {
    const auto opaque = glass::surface(true, true, std::nullopt);
    EXPECT_EQ(opaque.rendering, glass::Rendering::opaque);
    EXPECT_EQ(opaque.fill, QColor::fromRgba(tokens::darkPalette.windowBackground));
    EXPECT_EQ(opaque.fill.alpha(), 255);
    EXPECT_EQ(opaque.borderWidth, 1);
    EXPECT_NEAR(opaque.border.alphaF(), 0.18, 0.005);
    EXPECT_EQ(glass::surface(true, true, QColor(Qt::red)), opaque);
    // The light look's opaque surface is its own window colour, tint or none.
    EXPECT_EQ(glass::surface(true, false, QColor(Qt::red)), glass::surface(true, false, std::nullopt));
    EXPECT_EQ(glass::surface(true, false, std::nullopt).fill, QColor::fromRgba(tokens::lightPalette.windowBackground));

    const auto clear = glass::surface(false, true, std::nullopt);
    EXPECT_EQ(clear.rendering, glass::Rendering::material);
    EXPECT_LT(clear.fill.alpha(), 255);
    EXPECT_EQ(clear.tintFill.alpha(), 0);
    EXPECT_EQ(clear.borderWidth, 0.5);
    EXPECT_NEAR(clear.border.alphaF(), 0.14, 0.005);
    EXPECT_NEAR(glass::surface(false, false, std::nullopt).border.alphaF(), 0.35, 0.005);
    const auto tinted = glass::surface(false, true, QColor(Qt::red));
    EXPECT_NEAR(tinted.tintFill.alphaF(), 0.35, 0.005);
    EXPECT_EQ(tinted.tintFill.red(), 255);
}

TEST(PlayerIconButton, CircleOpacityScaleAndSizes) {
    EXPECT_EQ(iconButtonCircleOpacity(true, true), 0.26);
    EXPECT_EQ(iconButtonCircleOpacity(true, false), 0.26);
    EXPECT_EQ(iconButtonCircleOpacity(false, true), 0.16);
    EXPECT_EQ(iconButtonCircleOpacity(false, false), 0);
    EXPECT_EQ(iconButtonOpacity(false), 0.35);
    EXPECT_EQ(iconButtonOpacity(true), 1);
    EXPECT_EQ(iconButtonScale(true), 0.92);
    EXPECT_EQ(iconButtonSide(IconButtonSize::regular), 36);
    EXPECT_EQ(iconButtonSide(IconButtonSize::prominent), 48);
}

TEST(CapsuleMask, CornersOutsideTheCurveMiss) {
    EXPECT_TRUE(capsuleContains(36, 36, {18, 18}));
    EXPECT_TRUE(capsuleContains(36, 36, {18, 0.5}));
    EXPECT_FALSE(capsuleContains(36, 36, {2, 2}));
    EXPECT_FALSE(capsuleContains(36, 36, {35, 35}));
    // A capsule: the straight middle reaches the top edge, its round ends do not fill the corners.
    EXPECT_TRUE(capsuleContains(120, 44, {60, 1}));
    EXPECT_FALSE(capsuleContains(120, 44, {1, 1}));
    EXPECT_FALSE(capsuleContains(120, 44, {-1, 22}));
    EXPECT_FALSE(capsuleContains(0, 0, {0, 0}));
}

TEST(PlayerStatsPanel, RepeatedLabelsAreOneLine) {
    const std::vector<StatsLine> lines{{QStringLiteral("Video"), QStringLiteral("1920×1080")},
                                       {QStringLiteral("FPS"), QStringLiteral("24")},
                                       {QStringLiteral("Video"), QStringLiteral("again")}};
    EXPECT_EQ(uniqueStatsLines(lines), (std::vector<StatsLine>{lines[0], lines[1]}));
    EXPECT_TRUE(uniqueStatsLines({}).empty());
}

TEST(ProgressRing, ArcIsClampedAndTheSpokenValueIsNot) {
    const std::pair<std::optional<double>, double> trims[] = {
        {0.0, 0.02}, {0.01, 0.02}, {-3.0, 0.02}, {kNaN, 0.02}, {0.5, 0.5}, {1.0, 1.0}, {1.5, 1.0}, {std::nullopt, 0.28},
    };
    for (const auto& [fraction, trim] : trims) EXPECT_EQ(ringTrim(fraction), trim);
    EXPECT_EQ(ringAccessibleValue(1.5), QStringLiteral("150%"));
    EXPECT_EQ(ringAccessibleValue(0.0), QStringLiteral("0%"));
    EXPECT_EQ(ringAccessibleValue(0.42), QStringLiteral("42%"));
    EXPECT_EQ(ringAccessibleValue(std::nullopt), QStringLiteral("In progress"));
}

TEST(ButtonStyles, TheThreeLooks) {
    const auto play = buttonLook(ButtonStyle::play);
    EXPECT_EQ(play.horizontalPadding, 26);
    EXPECT_EQ(play.minimumHeight, 44);
    EXPECT_EQ(play.pressedScale, 0.97);
    EXPECT_TRUE(play.whiteLabel && play.accentFill && play.shadow);
    const auto secondary = buttonLook(ButtonStyle::secondary);
    EXPECT_EQ(secondary.horizontalPadding, 18);
    EXPECT_EQ(secondary.pressedScale, 0.97);
    EXPECT_FALSE(secondary.whiteLabel || secondary.accentFill || secondary.shadow);
    const auto icon = buttonLook(ButtonStyle::accentIcon);
    EXPECT_EQ(icon.side, 44);
    EXPECT_EQ(icon.pressedScale, 0.94);
    EXPECT_TRUE(icon.whiteLabel && icon.accentFill && icon.shadow);
    EXPECT_EQ(buttonOpacity(false), 0.5);
    EXPECT_EQ(buttonOpacity(true), 1);
}

TEST(Picker, MovesItsChoiceOnlyWhileOpenOrShowingItsRing) {
    const struct {
        int key;
        bool open, ring, ignored;
    } cases[] = {
        {Qt::Key_Down, false, false, true},   {Qt::Key_Up, false, false, true},      {Qt::Key_End, false, false, true},
        {Qt::Key_PageUp, false, false, true}, {Qt::Key_Down, true, false, false},    {Qt::Key_Down, false, true, false},
        {Qt::Key_Space, false, false, false}, {Qt::Key_Escape, false, false, false}, {Qt::Key_Tab, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickerIgnoresKey(c.key, c.open, c.ring), c.ignored) << c.key << c.open << c.ring;
}

TEST(StatusPill, KindsChooseColourAndFill) {
    EXPECT_EQ(statusColor(StatusKind::danger), QColor::fromRgba(tokens::darkPalette.red));
    EXPECT_EQ(statusColor(StatusKind::neutral), QColor::fromRgba(tokens::darkPalette.secondary));
    EXPECT_EQ(statusColor(StatusKind::info), QColor::fromRgba(tokens::darkPalette.accent));
    EXPECT_EQ(statusFillOpacity(StatusKind::neutral), 0.14);
    for (auto kind : {StatusKind::info, StatusKind::success, StatusKind::warning, StatusKind::danger}) {
        EXPECT_EQ(statusFillOpacity(kind), 0.16);
    }
}

TEST(QualityBadge, TextsSpokenFormsAndColours) {
    using R = Quality::Resolution;
    struct Row {
        Quality quality;
        const char* text;
        const char* spoken;
        bool accent;
    };
    const Row rows[] = {
        {{R::sd, false, false}, "480p", "480p", false},
        {{R::hd720, false, true}, "720p REMUX", "720p remux", false},
        {{R::hd1080, false, true}, "1080p REMUX", "1080p remux", false},
        {{R::hd1080, true, false}, "1080p HDR", "1080p HDR", false},
        {{R::uhd, true, true}, "4K HDR REMUX", "4K HDR remux", true},
    };
    for (const Row& row : rows) {
        const auto look = badgeLook(row.quality);
        EXPECT_EQ(look.text, QString::fromUtf8(row.text));
        EXPECT_EQ(look.spoken, QString::fromUtf8(row.spoken));
        const QColor colour = QColor::fromRgba(row.accent ? tokens::darkPalette.accent : tokens::darkPalette.secondary);
        EXPECT_EQ(look.textColor, colour) << row.text;
        EXPECT_EQ(look.outline.rgb(), colour.rgb()) << row.text;
        EXPECT_NEAR(look.outline.alphaF(), colour.alphaF() * (row.accent ? 0.7 : 0.55), 0.005) << row.text;
    }
}

TEST(EmptyStateView, AButtonNeedsItsTitleAndItsActionAndTheSecondaryNeedsThePrimary) {
    struct Row {
        bool title, action, secondaryTitle, secondaryAction;
        EmptyStateButtons shown;
    };
    const Row rows[] = {
        {false, false, false, false, {false, false}}, {true, false, false, false, {false, false}},
        {false, true, false, false, {false, false}},  {true, true, false, false, {true, false}},
        {false, false, true, true, {false, false}},   {true, true, true, false, {true, false}},
        {true, true, false, true, {true, false}},     {true, true, true, true, {true, true}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(emptyStateButtons(r.title, r.action, r.secondaryTitle, r.secondaryAction), r.shown);
    }
}

TEST(ErrorBanner, DetailsAreRedactedWhereShownAndCopied) {
    const QString details = QStringLiteral(
        "HTTP 503 from https://bob:hunter2@indexer.example/api?t=search&apikey=0123abcd\nRetry in 30 s (attempt 3 of "
        "5)");
    const QString shown = bannerDetails(details);
    EXPECT_FALSE(shown.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(shown.contains(QStringLiteral("0123abcd")));
    EXPECT_TRUE(shown.contains(QStringLiteral("indexer.example/api")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Retry in 30 s (attempt 3 of 5)")));

    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    ComponentRulesQml rules;
    rules.copyDetails(details);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
    rules.copyDetails(QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST(Skeletons, Geometry) {
    EXPECT_DOUBLE_EQ(posterSkeletonArtworkHeight(290, ShelfStyle::wide), 163.125);
    EXPECT_DOUBLE_EQ(posterSkeletonArtworkHeight(150, ShelfStyle::poster), 225);
    EXPECT_EQ(shelfSkeletonCardWidth(ShelfStyle::poster), 150);
    EXPECT_EQ(shelfSkeletonCardWidth(ShelfStyle::wide), 290);
    EXPECT_EQ(skeletonCount(-3), 0);
    EXPECT_EQ(skeletonCount(6), 6);
}

TEST(PlayerUpNextCard, SpokenLabelAndCountdown) {
    EXPECT_EQ(upNextAccessibilityLabel(QStringLiteral("Lanterns"), QStringLiteral("S1 · E3")),
              QStringLiteral("Up next: Lanterns, S1 · E3"));
    EXPECT_EQ(upNextAccessibilityValue(12), QStringLiteral("Starts in 12 seconds"));
    EXPECT_EQ(upNextAccessibilityValue(1), QStringLiteral("Starts in 1 seconds"));
    EXPECT_EQ(upNextAccessibilityValue(std::nullopt), QString());
}
