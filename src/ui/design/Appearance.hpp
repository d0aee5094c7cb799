#pragma once
// The look the windows draw in, light or dark: the "appearance" preference
// (`SettingKeys::appearance`: "light", "dark" or "system"), and on "system" the desktop's
// colour-scheme preference (the portal's org.freedesktop.appearance color-scheme), dark where the
// desktop states none. Follows changes of either at once. Main thread only; QML reads it as the
// singleton `Appearance`, and the colours of `Tokens` follow it.

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <qqmlintegration.h>
#include <QDBusConnection>
#include <QObject>

#include "base/Preferences.hpp"
#include "ui/design/Tokens.hpp"

class QQmlEngine;
class QJSEngine;

namespace pellora::ui {

class PortalSettings;

// The "appearance" preference: exactly one of the three words; anything else is `system`.
enum class AppearanceChoice { system, light, dark };

// One choice as it is stored and as the settings' picker names it (English, before localization).
struct AppearanceRow {
    AppearanceChoice choice;
    std::string_view raw;
    const char* label;
};
// The choices in the order the picker lists them.
std::span<const AppearanceRow> appearanceRows();

AppearanceChoice appearanceFromRaw(std::string_view raw);
std::string_view rawValue(AppearanceChoice choice);
// The stored choice; `system` without preferences.
AppearanceChoice storedAppearance(const base::Preferences* preferences);

// The desktop's colour-scheme preference as the portal states it (0 none, 1 dark, 2 light).
enum class DesktopScheme { none, dark, light };
DesktopScheme desktopSchemeFromPortal(unsigned value);

// The look for a choice and the desktop's preference.
tokens::ColorScheme colorScheme(AppearanceChoice choice, DesktopScheme desktop);

class AppearanceSettings final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY schemeChanged)
public:
    // `preferences` may be null (the choice is "system"); with `followDesktop` the portal is asked
    // and watched, on `bus` (the session bus when none is given).
    AppearanceSettings(std::shared_ptr<base::Preferences> preferences, bool followDesktop,
                       std::optional<QDBusConnection> bus = std::nullopt, QObject* parent = nullptr);
    ~AppearanceSettings() override;

    // The process-wide settings: the installed ones, else made on first use over the standard
    // preferences and the desktop portal.
    static AppearanceSettings& shared();
    static void install(std::unique_ptr<AppearanceSettings> settings);
    static AppearanceSettings* create(QQmlEngine*, QJSEngine*);

    tokens::ColorScheme scheme() const { return m_scheme; }
    bool dark() const { return m_scheme == tokens::ColorScheme::dark; }

    // What the desktop reports, as the portal delivers it.
    void setDesktopScheme(DesktopScheme scheme);

Q_SIGNALS:
    void schemeChanged();

private:
    void update();

    std::shared_ptr<base::Preferences> m_preferences;
    std::optional<base::Preferences::ObserverToken> m_observer;
    std::unique_ptr<PortalSettings> m_portal;
    DesktopScheme m_desktop = DesktopScheme::none;
    tokens::ColorScheme m_scheme = tokens::ColorScheme::dark;
};

}  // namespace pellora::ui
