#include "ui/design/Accessibility.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJSEngine>
#include <QPointer>

namespace pellora::ui {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

struct DesktopKey {
    const char* nameSpace;
    const char* key;
};
constexpr DesktopKey kGnomeAnimations{"org.gnome.desktop.interface", "enable-animations"};
constexpr DesktopKey kKdeAnimationSpeed{"org.kde.kdeglobals.KDE", "AnimationDurationFactor"};
constexpr DesktopKey kContrast{"org.freedesktop.appearance", "contrast"};

// The portal wraps values in one or two variants, depending on its version.
QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::unique_ptr<AccessibilitySettings>& installed() {
    static std::unique_ptr<AccessibilitySettings> settings;
    return settings;
}

}  // namespace

// Asks the portal for the three keys once and follows its change signal. Without a session bus or
// portal nothing is ever reported.
class PortalSettingsReader final : public QObject {
    Q_OBJECT
public:
    explicit PortalSettingsReader(AccessibilitySettings& owner) : m_owner(owner) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        bus.connect(QString::fromUtf8(kPortalService), QString::fromUtf8(kPortalPath),
                    QString::fromUtf8(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        for (const DesktopKey& key : {kGnomeAnimations, kKdeAnimationSpeed, kContrast}) read(bus, key);
    }

public Q_SLOTS:
    // Called by Qt DBus through the connection above.
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
        apply(nameSpace, key, unwrap(value.variant()));
    }

private:
    void read(QDBusConnection& bus, DesktopKey key) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString::fromUtf8(kPortalService), QString::fromUtf8(kPortalPath),
                                           QString::fromUtf8(kSettingsInterface), QStringLiteral("Read"));
        call << QString::fromUtf8(key.nameSpace) << QString::fromUtf8(key.key);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        const QString nameSpace = QString::fromUtf8(key.nameSpace);
        const QString name = QString::fromUtf8(key.key);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [this, nameSpace, name](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<QVariant> reply = *w;
                             if (!reply.isError()) apply(nameSpace, name, unwrap(reply.value()));
                             w->deleteLater();
                         });
    }

    void apply(const QString& nameSpace, const QString& key, const QVariant& value) {
        auto same = [&](DesktopKey k) {
            return nameSpace == QString::fromUtf8(k.nameSpace) && key == QString::fromUtf8(k.key);
        };
        if (same(kGnomeAnimations)) {
            m_gnomeReduceMotion = !value.toBool();
        } else if (same(kKdeAnimationSpeed)) {
            bool ok = false;
            const double factor = value.toDouble(&ok);
            if (ok) m_kdeReduceMotion = factor <= 0;
        } else if (same(kContrast)) {
            // 1 asks for higher contrast: translucent surfaces become opaque.
            m_reduceTransparency = value.toUInt() == 1;
        } else {
            return;
        }
        std::optional<bool> motion;
        if (m_gnomeReduceMotion || m_kdeReduceMotion)
            motion = m_gnomeReduceMotion.value_or(false) || m_kdeReduceMotion.value_or(false);
        m_owner.setDesktopValues(motion, m_reduceTransparency);
    }

    AccessibilitySettings& m_owner;
    std::optional<bool> m_gnomeReduceMotion;
    std::optional<bool> m_kdeReduceMotion;
    std::optional<bool> m_reduceTransparency;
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
    update();
    if (followDesktop) m_portal = std::make_unique<PortalSettingsReader>(*this);
}

AccessibilitySettings::~AccessibilitySettings() {
    if (m_preferences && m_observer) m_preferences->removeObserver(*m_observer);
}

AccessibilitySettings& AccessibilitySettings::shared() {
    auto& settings = installed();
    if (!settings) settings = std::make_unique<AccessibilitySettings>(base::Preferences::standard(), true);
    return *settings;
}

void AccessibilitySettings::install(std::unique_ptr<AccessibilitySettings> settings) {
    installed() = std::move(settings);
}

AccessibilitySettings* AccessibilitySettings::create(QQmlEngine*, QJSEngine*) {
    AccessibilitySettings* settings = &shared();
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
    const bool motion = motionOverride.value_or(m_desktopReduceMotion.value_or(false));
    const bool transparency = transparencyOverride.value_or(m_desktopReduceTransparency.value_or(false));
    if (motion != m_reduceMotion) {
        m_reduceMotion = motion;
        Q_EMIT reduceMotionChanged();
    }
    if (transparency != m_reduceTransparency) {
        m_reduceTransparency = transparency;
        Q_EMIT reduceTransparencyChanged();
    }
}

}  // namespace pellora::ui

#include "Accessibility.moc"
