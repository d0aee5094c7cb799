#pragma once
// Reduce Motion and Reduce Transparency, as every animation and glass surface reads them: the
// desktop's own settings (the portal's Settings interface: GNOME's enable-animations, KDE's
// animation speed, the appearance's high-contrast request), each overridden by a preference
// (`SettingKeys::reduceMotion`, `SettingKeys::reduceTransparency`) when that is set. Values
// follow changes of either at once. Main thread only; QML reads it as the singleton
// `Accessibility`.

#include <memory>
#include <optional>

#include <qqmlintegration.h>
#include <QObject>

#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"

class QQmlEngine;
class QJSEngine;

namespace pellora::ui {

class PortalSettingsReader;

class AccessibilitySettings final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Accessibility)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY reduceTransparencyChanged)
public:
    // `preferences` may be null (no override); with `followDesktop` the portal is asked and watched.
    AccessibilitySettings(std::shared_ptr<base::Preferences> preferences, bool followDesktop,
                          QObject* parent = nullptr);
    ~AccessibilitySettings() override;

    // The process-wide settings: the installed ones, else made on first use over the standard
    // preferences and the desktop portal.
    static AccessibilitySettings& shared();
    static void install(std::unique_ptr<AccessibilitySettings> settings);
    static AccessibilitySettings* create(QQmlEngine*, QJSEngine*);

    bool reduceMotion() const { return m_reduceMotion; }
    bool reduceTransparency() const { return m_reduceTransparency; }

    // What the desktop reports (absent: it said nothing), as the portal reader delivers it.
    void setDesktopValues(std::optional<bool> reduceMotion, std::optional<bool> reduceTransparency);

Q_SIGNALS:
    void reduceMotionChanged();
    void reduceTransparencyChanged();

private:
    void update();

    std::shared_ptr<base::Preferences> m_preferences;
    std::optional<base::Preferences::ObserverToken> m_observer;
    std::unique_ptr<PortalSettingsReader> m_portal;
    std::optional<bool> m_desktopReduceMotion;
    std::optional<bool> m_desktopReduceTransparency;
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
};

}  // namespace pellora::ui
