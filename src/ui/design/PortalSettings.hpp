#pragma once
// The desktop's settings as the freedesktop portal serves them (org.freedesktop.portal.Settings):
// each named key is read once and followed through the portal's SettingChanged signal. Without a
// session bus or a portal nothing is ever reported. Main thread only; the handler runs there.

#include <functional>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

namespace pellora::ui {

class PortalSettings final : public QObject {
    Q_OBJECT
public:
    struct Key {
        QString nameSpace;
        QString key;
    };
    // Called with the value of one of the keys, unwrapped from the portal's variants.
    using Handler = std::function<void(const QString& nameSpace, const QString& key, const QVariant& value)>;

    // `bus`: the session bus, or the one a test serves a portal on.
    PortalSettings(std::vector<Key> keys, Handler handler, QDBusConnection bus = QDBusConnection::sessionBus(),
                   QObject* parent = nullptr);

public Q_SLOTS:
    // Called by Qt DBus for the portal's signal (namespace, key, value).
    void settingChanged(const QDBusMessage& message);

private:
    bool watched(const QString& nameSpace, const QString& key) const;

    std::vector<Key> m_keys;
    Handler m_handler;
};

}  // namespace pellora::ui
