/*
 * Turns a stored word and the desktop's reported scheme into one light or dark look. The free
 * functions do the mapping, with one table serving both directions between choice and word, and
 * AppearanceSettings feeds them. Preference changes, queued to its thread, and portal reports
 * through setDesktopScheme() meet in update(), which rereads the preference, combines it with
 * m_desktop and signals a changed look.
 */
#include "ui/design/Appearance.hpp"

#include <utility>
#include <vector>

#include <QJSEngine>
#include <QPointer>

#include "base/SettingKeys.hpp"
#include "ui/design/PortalSettings.hpp"

namespace pellora::ui {

namespace {

std::unique_ptr<AppearanceSettings>& installedAppearance() {
    static std::unique_ptr<AppearanceSettings> settings;
    return settings;
}

}  // namespace

std::span<const AppearanceRow> appearanceRows() {
    // Static storage keeps the returned span valid after the call, and `system` stands first
    // because rawValue() falls back to the front row.
    static constexpr AppearanceRow rows[] = {
        {AppearanceChoice::system, "system", "System"},
        {AppearanceChoice::light, "light", "Light"},
        {AppearanceChoice::dark, "dark", "Dark"},
    };
    return rows;
}

AppearanceChoice appearanceFromRaw(std::string_view raw) {
    // The match is exact, case included, so "Dark" falls through to `system`.
    for (const AppearanceRow& row : appearanceRows())
        if (row.raw == raw) return row.choice;
    return AppearanceChoice::system;
}

std::string_view rawValue(AppearanceChoice choice) {
    for (const AppearanceRow& row : appearanceRows())
        if (row.choice == choice) return row.raw;
    return appearanceRows().front().raw;
}

AppearanceChoice storedAppearance(const base::Preferences* preferences) {
    if (!preferences) return AppearanceChoice::system;
    return appearanceFromRaw(preferences->value(base::SettingKeys::appearance));
}

DesktopScheme desktopSchemeFromPortal(unsigned value) {
    if (value == 1) return DesktopScheme::dark;
    if (value == 2) return DesktopScheme::light;
    return DesktopScheme::none;
}

tokens::ColorScheme colorScheme(AppearanceChoice choice, DesktopScheme desktop) {
    switch (choice) {
        case AppearanceChoice::light:
            return tokens::ColorScheme::light;
        case AppearanceChoice::dark:
            return tokens::ColorScheme::dark;
        case AppearanceChoice::system:
            break;
    }
    // Reached for `system`, where a desktop of `none` counts as dark; an explicit light or dark
    // choice has already returned, whatever the desktop says.
    return desktop == DesktopScheme::light ? tokens::ColorScheme::light : tokens::ColorScheme::dark;
}

AppearanceSettings::AppearanceSettings(std::shared_ptr<base::Preferences> preferences, bool followDesktop,
                                       std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences)) {
    if (m_preferences) {
        QPointer<AppearanceSettings> self(this);
        m_observer = m_preferences->addObserver([self](const std::string& key) {
            if (key != base::SettingKeys::appearance.key) return;
            // Preferences may change on any thread; the look lives on the main thread.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) self->update();
                },
                Qt::QueuedConnection);
        });
    }
    // Sets the look from the preference before the portal's asynchronous answer; until that comes,
    // "system" means dark.
    update();
    if (followDesktop) {
        m_portal = std::make_unique<PortalSettings>(
            std::vector<PortalSettings::Key>{
                {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}},
            [this](const QString&, const QString&, const QVariant& value) {
                bool ok = false;
                const unsigned scheme = value.toUInt(&ok);
                // A value that is no number is taken as `none` rather than ignored, so it replaces
                // an earlier light or dark.
                setDesktopScheme(ok ? desktopSchemeFromPortal(scheme) : DesktopScheme::none);
            },
            bus.value_or(QDBusConnection::sessionBus()));
    }
}

AppearanceSettings::~AppearanceSettings() {
    // Ends the callbacks registered in the constructor; without preferences there is no token to
    // remove.
    if (m_preferences && m_observer) m_preferences->removeObserver(*m_observer);
}

AppearanceSettings& AppearanceSettings::shared() {
    auto& settings = installedAppearance();
    if (!settings) settings = std::make_unique<AppearanceSettings>(base::Preferences::standard(), true);
    return *settings;
}

void AppearanceSettings::install(std::unique_ptr<AppearanceSettings> settings) {
    installedAppearance() = std::move(settings);
}

AppearanceSettings* AppearanceSettings::create(QQmlEngine*, QJSEngine*) {
    AppearanceSettings& settings = shared();
    // Ownership stays with installedAppearance(); an engine being torn down must not delete the
    // shared object.
    QJSEngine::setObjectOwnership(&settings, QJSEngine::CppOwnership);
    return &settings;
}

void AppearanceSettings::setDesktopScheme(DesktopScheme scheme) {
    if (scheme == m_desktop) return;
    m_desktop = scheme;
    update();
}

void AppearanceSettings::update() {
    const tokens::ColorScheme next = colorScheme(storedAppearance(m_preferences.get()), m_desktop);
    // Different inputs can give the same look: going from "system" on a dark desktop to "dark"
    // emits nothing.
    if (next == m_scheme) return;
    m_scheme = next;
    Q_EMIT schemeChanged();
}

}  // namespace pellora::ui
