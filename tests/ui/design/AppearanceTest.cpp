#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "base/SettingKeys.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/TempDir.hpp"
#include "ui/components/ContrastPairs.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Glass.hpp"
#include "ui/design/Tokens.hpp"

using namespace pellora;
using ui::AppearanceChoice;
using ui::AppearanceSettings;
using ui::DesktopScheme;
using ui::tokens::ColorScheme;

TEST(Appearance, ReadsOnlyTheExactWords) {
    EXPECT_EQ(ui::appearanceFromRaw("light"), AppearanceChoice::light);
    EXPECT_EQ(ui::appearanceFromRaw("dark"), AppearanceChoice::dark);
    EXPECT_EQ(ui::appearanceFromRaw("system"), AppearanceChoice::system);
    for (const char* other : {"", "Dark", "LIGHT", " dark", "dark ", "auto", "0"})
        EXPECT_EQ(ui::appearanceFromRaw(other), AppearanceChoice::system) << other;
    for (const AppearanceChoice choice : {AppearanceChoice::system, AppearanceChoice::light, AppearanceChoice::dark})
        EXPECT_EQ(ui::appearanceFromRaw(ui::rawValue(choice)), choice);
}

TEST(Appearance, TheStoredPreferenceIsReadAsOneOfThreeWords) {
    test::TempDir dir;
    auto preferences = std::make_shared<base::Preferences>(dir / "preferences.json");
    EXPECT_EQ(ui::storedAppearance(nullptr), AppearanceChoice::system);
    EXPECT_EQ(ui::storedAppearance(preferences.get()), AppearanceChoice::system);
    preferences->set(base::SettingKeys::appearance, std::string("dark"));
    EXPECT_EQ(ui::storedAppearance(preferences.get()), AppearanceChoice::dark);
    preferences->set(base::SettingKeys::appearance, std::string("Light"));
    EXPECT_EQ(ui::storedAppearance(preferences.get()), AppearanceChoice::system);
}

TEST(Appearance, SystemFollowsTheDesktopAndFallsBackToDark) {
    struct Case {
        AppearanceChoice choice;
        DesktopScheme desktop;
        ColorScheme expected;
    };
    const Case cases[] = {
        {AppearanceChoice::system, DesktopScheme::none, ColorScheme::dark},
        {AppearanceChoice::system, DesktopScheme::dark, ColorScheme::dark},
        {AppearanceChoice::system, DesktopScheme::light, ColorScheme::light},
        {AppearanceChoice::light, DesktopScheme::dark, ColorScheme::light},
        {AppearanceChoice::light, DesktopScheme::none, ColorScheme::light},
        {AppearanceChoice::dark, DesktopScheme::light, ColorScheme::dark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::colorScheme(c.choice, c.desktop), c.expected)
            << ui::rawValue(c.choice) << " / " << static_cast<int>(c.desktop);
    EXPECT_EQ(ui::desktopSchemeFromPortal(0), DesktopScheme::none);
    EXPECT_EQ(ui::desktopSchemeFromPortal(1), DesktopScheme::dark);
    EXPECT_EQ(ui::desktopSchemeFromPortal(2), DesktopScheme::light);
    EXPECT_EQ(ui::desktopSchemeFromPortal(7), DesktopScheme::none);
}

TEST(Appearance, PreferenceAndDesktopApplyLiveAndTheTokensFollow) {
    test::TempDir dir;
    auto preferences = std::make_shared<base::Preferences>(dir / "preferences.json");
    AppearanceSettings::install(std::make_unique<AppearanceSettings>(preferences, false));
    AppearanceSettings& appearance = AppearanceSettings::shared();
    ui::TokensQml tokens;
    EXPECT_TRUE(appearance.dark());
    EXPECT_EQ(tokens.windowBackground(), QColor::fromRgba(ui::tokens::darkPalette.windowBackground));

    QSignalSpy scheme(&appearance, &AppearanceSettings::schemeChanged);
    QSignalSpy palette(&tokens, &ui::TokensQml::paletteChanged);
    preferences->set(base::SettingKeys::appearance, std::string("light"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(appearance.dark());
    EXPECT_FALSE(tokens.dark());
    EXPECT_EQ(tokens.windowBackground(), QColor::fromRgba(ui::tokens::lightPalette.windowBackground));
    EXPECT_EQ(tokens.primary(), QColor::fromRgba(ui::tokens::lightPalette.primary));
    EXPECT_EQ(scheme.count(), 1);
    EXPECT_EQ(palette.count(), 1);

    // On "system" the desktop decides; a choice of its own ignores the desktop.
    preferences->set(base::SettingKeys::appearance, std::string("system"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(appearance.dark());
    appearance.setDesktopScheme(DesktopScheme::light);
    EXPECT_FALSE(appearance.dark());
    preferences->set(base::SettingKeys::appearance, std::string("dark"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(tokens.dark());
    EXPECT_EQ(palette.count(), 4);
    AppearanceSettings::install(nullptr);
}

// The desktop's portal is python3-dbusmock serving org.freedesktop.portal.Settings on a private
// session bus: Pellora reads "color-scheme" from it, then follows its SettingChanged signals.
TEST(Appearance, FollowsThePortalsColorSchemeAndItsChanges) {
    if (!test::PrivateSessionBus::available() || !test::PrivateSessionBus::mockAvailable())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    test::PrivateSessionBus bus;
    const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    const auto portalTemplate = std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/data/dbusmock/portal_settings.py";
    ASSERT_TRUE(bus.startMock(QString::fromStdString(portalTemplate.string()), portal,
                              QStringLiteral(R"({"color-scheme": 2})")));

    AppearanceSettings appearance(nullptr, true, bus.connect(QStringLiteral("app")));
    EXPECT_TRUE(appearance.dark());  // until the portal answers
    ASSERT_TRUE(test::pumpUntil([&] { return !appearance.dark(); }));

    // The desktop's preference changes while Pellora runs: dark, then none (dark), then light.
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    const auto setScheme = [&](uint value) {
        QDBusMessage call = QDBusMessage::createMethodCall(portal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.DBus.Mock"),
                                                           QStringLiteral("SetColorScheme"));
        call << value;
        return desktop.call(call).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(setScheme(1));
    EXPECT_TRUE(test::pumpUntil([&] { return appearance.dark(); }));
    ASSERT_TRUE(setScheme(2));
    EXPECT_TRUE(test::pumpUntil([&] { return !appearance.dark(); }));
    ASSERT_TRUE(setScheme(0));
    EXPECT_TRUE(test::pumpUntil([&] { return appearance.dark(); }));
}

// Every text and symbol colour the views draw, on every surface they draw it on, meets WCAG AA in
// both looks: 4.5:1 for text, 3:1 for large text and symbols.
TEST(Palette, EveryPairTheViewsDrawMeetsAaInBothLooks) {
    for (const auto scheme : {ui::tokens::ColorScheme::dark, ui::tokens::ColorScheme::light}) {
        const char* look = scheme == ui::tokens::ColorScheme::dark ? "dark" : "light";
        for (const ui::contrast::Pair& pair : ui::contrast::drawnPairs()) {
            EXPECT_GE(ui::contrast::pairRatio(pair, scheme), ui::contrast::required(pair.size))
                << look << ": " << pair.where
                << (pair.pill ? " of kind " + std::to_string(static_cast<int>(*pair.pill)) : std::string());
        }
    }
}

TEST(Palette, TheRatioIsWcags) {
    EXPECT_NEAR(ui::contrast::ratio(Qt::black, Qt::white), 21, 1e-9);
    EXPECT_NEAR(ui::contrast::ratio(Qt::white, Qt::white), 1, 1e-9);
    // #767676 on white is the lightest grey that passes 4.5:1.
    EXPECT_NEAR(ui::contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // Translucent ink is laid over its background first: black at half opacity on white is #808080.
    EXPECT_NEAR(ui::contrast::ratio(QColor(0, 0, 0, 128), Qt::white),
                ui::contrast::ratio(QColor(0x7f, 0x7f, 0x7f), Qt::white), 0.05);
}

// A glass surface over the window's own text and pictures (the toast, the palette's panel) keeps its
// text AA whatever lies behind it, in both looks.
TEST(Palette, GlassOverContentKeepsItsTextAaOverAnything) {
    for (const bool dark : {true, false}) {
        const auto& palette = dark ? ui::tokens::darkPalette : ui::tokens::lightPalette;
        const QColor fill = ui::glass::surface(false, dark, std::nullopt, ui::glass::Behind::content).fill;
        for (const QRgb under : {0xff000000u, 0xffffffffu}) {
            const QColor surface = ui::contrast::over(fill, QColor::fromRgba(under));
            for (const QRgb text : {palette.primary, palette.secondary})
                EXPECT_GE(ui::contrast::ratio(QColor::fromRgba(text), surface), 4.5)
                    << (dark ? "dark" : "light") << ", over " << std::hex << under << ", text " << text;
        }
    }
}
