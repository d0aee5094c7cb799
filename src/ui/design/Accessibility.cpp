/*
 * Resolves the two settings from preferences and desktop reports. The portal's answers pass
 * through PortalSettingsReader::apply(), which folds the keys into one setDesktopValues() call,
 * while a preference change arrives as a queued call; both end in update(), which recomputes the
 * settings and signals what differs. One process-wide instance sits in a static holder that
 * shared() fills on first use unless install() did so before.
 */
#include "ui/design/Accessibility.hpp"

#include <vector>

#include <QJSEngine>
#include <QPointer>

#include "ui/design/PortalSettings.hpp"

namespace pellora::ui {

namespace {

struct DesktopKey {
    const char* nameSpace;
    const char* key;
};
constexpr DesktopKey kGnomeAnimations{"org.gnome.desktop.interface", "enable-animations"};
constexpr DesktopKey kKdeAnimationSpeed{"org.kde.kdeglobals.KDE", "AnimationDurationFactor"};
constexpr DesktopKey kContrast{"org.freedesktop.appearance", "contrast"};

std::unique_ptr<AccessibilitySettings>& installedAccessibility() {
    static std::unique_ptr<AccessibilitySettings> settings;
    return settings;
}

}  // namespace

// The three keys the portal is asked for, folded into the two settings.
class PortalSettingsReader {
public:
    // m_portal is declared last, so the three optionals its callback writes exist before it starts
    // and outlive it.
    explicit PortalSettingsReader(AccessibilitySettings& owner)
        : m_owner(owner),
          m_portal(std::vector<PortalSettings::Key>{key(kGnomeAnimations), key(kKdeAnimationSpeed), key(kContrast)},
                   [this](const QString& nameSpace, const QString& name, const QVariant& value) {
                       apply(nameSpace, name, value);
                   }) {}

private:
    static PortalSettings::Key key(DesktopKey k) { return {QString::fromUtf8(k.nameSpace), QString::fromUtf8(k.key)}; }

    void apply(const QString& nameSpace, const QString& key, const QVariant& value) {
        auto same = [&](DesktopKey k) {
            return nameSpace == QString::fromUtf8(k.nameSpace) && key == QString::fromUtf8(k.key);
        };
        if (same(kGnomeAnimations)) {
            // GNOME's switch says that animations are on, hence the negation: false there means
            // motion is to be reduced.
            m_gnomeReduceMotion = !value.toBool();
        } else if (same(kKdeAnimationSpeed)) {
            bool ok = false;
            const double factor = value.toDouble(&ok);
            // A factor of 0 means no animation, while 0.5 merely shortens it and does not count; a
            // value that is no number leaves the earlier one standing.
            if (ok) m_kdeReduceMotion = factor <= 0;
        } else if (same(kContrast)) {
            // 1 asks for higher contrast: translucent surfaces become opaque.
            m_reduceTransparency = value.toUInt() == 1;
        } else {
            return;
        }
        // Motion stays absent until one of the two desktop keys has been reported, and then either
        // asking for less is enough: GNOME false with KDE true gives true.
        std::optional<bool> motion;
        if (m_gnomeReduceMotion || m_kdeReduceMotion)
            motion = m_gnomeReduceMotion.value_or(false) || m_kdeReduceMotion.value_or(false);
        m_owner.setDesktopValues(motion, m_reduceTransparency);
    }

    AccessibilitySettings& m_owner;
    std::optional<bool> m_gnomeReduceMotion;
    std::optional<bool> m_kdeReduceMotion;
    std::optional<bool> m_reduceTransparency;
    PortalSettings m_portal;
};

AccessibilitySettings::AccessibilitySettings(std::shared_ptr<base::Preferences> preferences, bool followDesktop,
                                             QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences)) {
    if (m_preferences) {
        QPointer<AccessibilitySettings> self(this);
        m_observer = m_preferences->addObserver([self](const std::string& key) {
            if (key != base::SettingKeys::reduceMotion.key && key != base::SettingKeys::reduceTransparency.key) return;
            // Preferences may change on any thread; the values live on the main thread.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) self->update();
                },
                Qt::QueuedConnection);
        });
    }
    // Preferences take effect here at once; the portal answers later, through setDesktopValues().
    update();
    if (followDesktop) m_portal = std::make_unique<PortalSettingsReader>(*this);
}

AccessibilitySettings::~AccessibilitySettings() {
    if (m_preferences && m_observer) m_preferences->removeObserver(*m_observer);
}

AccessibilitySettings& AccessibilitySettings::shared() {
    auto& settings = installedAccessibility();
    if (!settings) settings = std::make_unique<AccessibilitySettings>(base::Preferences::standard(), true);
    return *settings;
}

void AccessibilitySettings::install(std::unique_ptr<AccessibilitySettings> settings) {
    // Destroys the instance held before, so references from an earlier shared() end here; install
    // before first use.
    installedAccessibility() = std::move(settings);
}

AccessibilitySettings* AccessibilitySettings::create(QQmlEngine*, QJSEngine*) {
    AccessibilitySettings* settings = &shared();
    // The static holder owns the object; without this the QML engine would take ownership too and
    // could delete it a second time.
    QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
    return settings;
}

void AccessibilitySettings::setDesktopValues(std::optional<bool> reduceMotion, std::optional<bool> reduceTransparency) {
    m_desktopReduceMotion = reduceMotion;
    m_desktopReduceTransparency = reduceTransparency;
    update();
}

void AccessibilitySettings::update() {
    std::optional<bool> motionOverride;
    std::optional<bool> transparencyOverride;
    if (m_preferences) {
        motionOverride = m_preferences->value(base::SettingKeys::reduceMotion);
        transparencyOverride = m_preferences->value(base::SettingKeys::reduceTransparency);
    }
    // A set preference wins even when it is false: false over a desktop true gives false. With
    // neither present the setting is off.
    const bool motion = motionOverride.value_or(m_desktopReduceMotion.value_or(false));
    const bool transparency = transparencyOverride.value_or(m_desktopReduceTransparency.value_or(false));
    if (motion != m_reduceMotion) {
        // Stored before the signal, so that a slot reading the property sees the new value.
        m_reduceMotion = motion;
        Q_EMIT reduceMotionChanged();
    }
    if (transparency != m_reduceTransparency) {
        m_reduceTransparency = transparency;
        Q_EMIT reduceTransparencyChanged();
    }
}

}  // namespace pellora::ui
