/*
 * Binds one key of the settings table to an object whose value follows the store. setKey looks the
 * key up, attaches an observer to the store and reads the value; writes go through setValue or
 * reset to the store and come back through refresh, which alone updates the cached value and emits
 * its signals. The observer holds a shared Relay and not the object, so a notification from
 * another thread can't reach a destroyed Preference.
 */
#include "ui/Preference.hpp"

#include <mutex>
#include <utility>

#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

#include "base/SettingKeys.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::ui {

// What a store's observer holds: the preference to tell, until it goes. The observer may run on any
// thread, and once more after removeObserver(); the mutex orders that against the destructor.
struct Preference::Relay {
    std::mutex mutex;
    // Guarded by the mutex; null once the preference has detached.
    Preference* target = nullptr;
    // Written before the observer is registered and not changed afterwards, so a later key gets a
    // new relay.
    std::string key;
};

Preference::Preference(QObject* parent) : QObject(parent), m_store(base::Preferences::standard()) {}

Preference::Preference(std::shared_ptr<base::Preferences> store, const base::SettingInfo& setting, QObject* parent)
    : QObject(parent), m_store(std::move(store)) {
    setKey(qtext(setting.key));
}

// Once detach returns, no observer can reach this object through the relay.
Preference::~Preference() { detach(); }

// The old relay is cut before the key changes, and the observer is attached before refresh reads
// the value, so a write in between isn't missed. An unknown key leaves no setting: the value
// becomes invalid and nothing is observed.
void Preference::setKey(const QString& key) {
    if (key == m_key) return;
    detach();
    m_key = key;
    const std::string text = ui::utf8(key);
    const base::SettingInfo* setting = base::findSetting(text);
    m_setting = setting ? std::optional<base::SettingInfo>(*setting) : std::nullopt;
    if (!m_setting) qWarning("Preference: \"%s\" is no preference key of the table", text.c_str());
    attach();
    Q_EMIT keyChanged();
    refresh();
}

void Preference::attach() {
    if (!m_setting || !m_store) return;
    m_relay = std::make_shared<Relay>();
    m_relay->target = this;
    m_relay->key = std::string(m_setting->key);
    m_observer = m_store->addObserver([relay = m_relay](const std::string& changed) {
        // Released before a direct refresh, because a slot run by its signals may call setKey,
        // whose detach locks this same non-recursive mutex.
        std::unique_lock lock(relay->mutex);
        if (!relay->target || changed != relay->key) return;
        Preference* target = relay->target;
        if (target->thread() == QThread::currentThread()) {
            // A write on this thread: the object cannot go before this call returns.
            lock.unlock();
            target->refresh();
            return;
        }
        // Posted while the destructor waits for the lock; the event goes with the object.
        QMetaObject::invokeMethod(
            target,
            [relay] {
                // The key may have changed between posting and delivery; the old relay's target is
                // then null and the late notice is dropped.
                std::unique_lock again(relay->mutex);
                Preference* self = relay->target;
                again.unlock();
                if (self) self->refresh();
            },
            Qt::QueuedConnection);
    });
}

// The target is cleared first, since the observer may still run after its removal. A second call
// finds nothing left to do.
void Preference::detach() {
    if (m_relay) {
        std::lock_guard lock(m_relay->mutex);
        m_relay->target = nullptr;
    }
    if (m_observer && m_store) m_store->removeObserver(*m_observer);
    m_observer.reset();
    m_relay.reset();
}

// A stored value wins, then the setting's fallback; without either the result is an invalid
// QVariant.
QVariant Preference::readStored() const {
    if (!m_setting || !m_store) return {};
    if (const auto stored = m_store->storedValue(*m_setting)) {
        if (const auto* flag = std::get_if<bool>(&*stored)) return *flag;
        if (const auto* number = std::get_if<double>(&*stored)) return *number;
        if (const auto* text = std::get_if<std::string>(&*stored)) return qtext(*text);
        return {};
    }
    if (!m_setting->hasFallback) return {};
    switch (m_setting->type) {
        case base::SettingType::boolean:
            return m_setting->flagFallback;
        case base::SettingType::number:
            return m_setting->numberFallback;
        case base::SettingType::text:
            return qtext(m_setting->textFallback);
    }
    return {};
}

// Both members are updated before either signal, so a slot sees a matching pair. Storing 5 where
// the fallback is 5 leaves the value alone and emits only isSetChanged. Types are compared too, as
// QVariant can call a boolean and a number equal.
void Preference::refresh() {
    const QVariant next = readStored();
    const bool isSet = m_setting && m_store && m_store->contains(*m_setting);
    // QVariant's equality compares doubles with ==, as every setter does.
    const bool valueChanged = next.typeId() != m_value.typeId() || next != m_value;
    if (valueChanged) m_value = next;
    const bool isSetChanged = isSet != m_isSet;
    m_isSet = isSet;
    if (valueChanged) Q_EMIT this->valueChanged();
    if (isSetChanged) Q_EMIT this->isSetChanged();
}

// Converts to the setting's type before touching the store: for a number, "2.5" is stored as 2.5,
// while "abc" is refused and the old value stays.
void Preference::setValue(const QVariant& value) {
    if (!m_setting || !m_store) {
        qWarning("Preference: \"%s\" is no preference key of the table; the value is not stored",
                 m_key.toUtf8().constData());
        return;
    }
    if (!value.isValid() || value.isNull()) {
        reset();
        return;
    }
    base::PreferenceValue stored;
    switch (m_setting->type) {
        case base::SettingType::boolean:
            stored = value.toBool();
            break;
        case base::SettingType::number: {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok) {
                qWarning("Preference: \"%s\" takes a number", m_key.toUtf8().constData());
                return;
            }
            stored = number;
            break;
        }
        case base::SettingType::text:
            stored = ui::utf8(value.toString());
            break;
    }
    try {
        m_store->setStored(*m_setting, std::move(stored));
    } catch (const base::Error& error) {
        // The value still holds for this run.
        qWarning("Preference: %s", error.userMessage().c_str());
    }
    // If the observer has already refreshed, this finds no difference and emits nothing.
    refresh();
}

void Preference::reset() {
    if (!m_setting || !m_store) return;
    try {
        m_store->removeStored(*m_setting);
    } catch (const base::Error& error) {
        qWarning("Preference: %s", error.userMessage().c_str());
    }
    // Runs after a failure too, so the properties show what the store now holds.
    refresh();
}

}  // namespace pellora::ui
