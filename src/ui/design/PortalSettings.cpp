/*
 * Feeds one handler from two D-Bus paths: an asynchronous Read per key for the starting value, and
 * the SettingChanged signal for later ones. Both strip the variant wrapping before the handler
 * sees a value. The reads do not block, so the handler runs later from the event loop, not inside
 * the constructor.
 */
#include "ui/design/PortalSettings.hpp"

#include <algorithm>
#include <utility>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace pellora::ui {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

// The portal wraps values in one or two variants, depending on its version.
QVariant unwrap(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

PortalSettings::PortalSettings(std::vector<Key> keys, Handler handler, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_keys(std::move(keys)), m_handler(std::move(handler)) {
    if (!bus.isConnected()) return;
    // Subscribed before the reads are sent, so a change made in between is not missed.
    bus.connect(QString::fromUtf8(kPortalService), QString::fromUtf8(kPortalPath),
                QString::fromUtf8(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    for (const Key& key : m_keys) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString::fromUtf8(kPortalService), QString::fromUtf8(kPortalPath),
                                           QString::fromUtf8(kSettingsInterface), QStringLiteral("Read"));
        call << key.nameSpace << key.key;
        // Parented to this object, so a reply still pending when it is destroyed does not reach
        // the handler.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        // `key` is captured by value because the reply carries the value alone, without its name.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<QVariant> reply = *w;
            // A failed read is passed over: the handler hears nothing, and the key counts as not
            // reported.
            if (!reply.isError()) m_handler(key.nameSpace, key.key, unwrap(reply.value()));
            // Deleted later because this runs inside the watcher's own signal.
            w->deleteLater();
        });
    }
}

void PortalSettings::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3) return;
    const QString nameSpace = arguments.at(0).toString();
    const QString key = arguments.at(1).toString();
    // The signal also covers settings beyond the requested keys, hence the filter.
    if (watched(nameSpace, key)) m_handler(nameSpace, key, unwrap(arguments.at(2)));
}

bool PortalSettings::watched(const QString& nameSpace, const QString& key) const {
    return std::any_of(m_keys.begin(), m_keys.end(),
                       [&](const Key& k) { return k.nameSpace == nameSpace && k.key == key; });
}

}  // namespace pellora::ui
