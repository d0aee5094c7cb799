#pragma once
// One preference of the key table (base/SettingKeys.hpp) as a bindable value: `value` reads the
// stored value as the table's type (its default when nothing readable is stored; undefined for an
// optional preference that is absent), a write stores it through base::Preferences, and every
// `Preference` of that key, here or in any other screen, hears the change at once. Changes made on
// another thread arrive on the thread the object lives on (the main thread for QML), queued.
//
//     Preference { id: tab; key: "settings.tab" }
//     TabBar { onCurrentIndexChanged: tab.value = tags[currentIndex] }
//
// A key the table lacks reads as undefined and refuses writes. Main thread only (the thread the
// object lives on).

#include <memory>
#include <optional>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QVariant>

#include "base/Preferences.hpp"
#include "base/Setting.hpp"

namespace pellora::ui {

class Preference : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    // Whether anything is stored under the key (a default is not).
    Q_PROPERTY(bool isSet READ isSet NOTIFY isSetChanged)
public:
    // Over the standard preferences; the key comes later (QML).
    explicit Preference(QObject* parent = nullptr);
    Preference(std::shared_ptr<base::Preferences> store, const base::SettingInfo& setting, QObject* parent = nullptr);
    ~Preference() override;

    QString key() const { return m_key; }
    void setKey(const QString& key);

    QVariant value() const { return m_value; }
    // Stores `value` as the table's type; undefined or null removes the stored value.
    void setValue(const QVariant& value);
    bool isSet() const { return m_isSet; }

    // Removes the stored value, so the preference reads as its default again.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void keyChanged();
    void valueChanged();
    void isSetChanged();

private:
    struct Relay;

    void attach();
    void detach();
    void refresh();
    QVariant readStored() const;

    std::shared_ptr<base::Preferences> m_store;
    QString m_key;
    std::optional<base::SettingInfo> m_setting;
    std::shared_ptr<Relay> m_relay;
    std::optional<base::Preferences::ObserverToken> m_observer;
    QVariant m_value;
    bool m_isSet = false;
};

}  // namespace pellora::ui
