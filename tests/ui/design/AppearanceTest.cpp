#include <cmath>
#include <filesystem>
#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "base/SettingKeys.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/TempDir.hpp"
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

namespace {

// WCAG's relative luminance and contrast ratio, with a translucent colour laid over its background.
double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(QColor c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
QColor over(QColor top, QColor bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}
double contrast(QRgb text, QRgb background) {
    const QColor bottom = QColor::fromRgba(background);
    const double a = luminance(over(QColor::fromRgba(text), bottom)) + 0.05;
    const double b = luminance(bottom) + 0.05;
    return a > b ? a / b : b / a;
}

}  // namespace

TEST(Palette, TextMeetsAaOnItsSurfacesInBothLooks) {
    using ui::tokens::Palette;
    struct Pair {
        const char* name;
        QRgb Palette::*text;
        QRgb Palette::*background;
    };
    const Pair pairs[] = {
        {"primary on window", &Palette::primary, &Palette::windowBackground},
        {"primary on content", &Palette::primary, &Palette::contentBackground},
        {"primary on a control", &Palette::primary, &Palette::controlFill},
        {"primary in a field", &Palette::primary, &Palette::fieldFill},
        {"secondary on window", &Palette::secondary, &Palette::windowBackground},
        {"secondary on content", &Palette::secondary, &Palette::contentBackground},
        {"placeholder in a field", &Palette::secondary, &Palette::fieldFill},
        {"accent on window", &Palette::accent, &Palette::windowBackground},
        {"accent on content", &Palette::accent, &Palette::contentBackground},
        {"green on content", &Palette::green, &Palette::contentBackground},
        {"orange on content", &Palette::orange, &Palette::contentBackground},
        {"red on window", &Palette::red, &Palette::windowBackground},
        {"red on content", &Palette::red, &Palette::contentBackground},
    };
    for (const auto* palette : {&ui::tokens::darkPalette, &ui::tokens::lightPalette}) {
        const char* look = palette == &ui::tokens::darkPalette ? "dark" : "light";
        for (const Pair& pair : pairs)
            EXPECT_GE(contrast(palette->*pair.text, palette->*pair.background), 4.5) << look << ": " << pair.name;
    }
}

// A glass surface over the window's own text and pictures (the toast, the palette's panel) keeps its
// text AA whatever lies behind it, in both looks.
TEST(Palette, GlassOverContentKeepsItsTextAaOverAnything) {
    for (const bool dark : {true, false}) {
        const auto& palette = dark ? ui::tokens::darkPalette : ui::tokens::lightPalette;
        const QColor fill = ui::glass::surface(false, dark, std::nullopt, ui::glass::Behind::content).fill;
        for (const QRgb under : {0xff000000u, 0xffffffffu}) {
            const QRgb surface = over(fill, QColor::fromRgba(under)).rgba();
            for (const QRgb text : {palette.primary, palette.secondary})
                EXPECT_GE(contrast(text, surface), 4.5)
                    << (dark ? "dark" : "light") << ", over " << std::hex << under << ", text " << text;
        }
    }
}
