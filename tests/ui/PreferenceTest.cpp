/*
 * Checks the object that ties one setting key to the shared preferences store, from C++ and from
 * QML. A read gives the stored value or else the table's default, a write is stored in the key's
 * type, and the store then tells the Preference objects of that key. A write on the main thread
 * reaches them at once, while one from another thread is queued until the main thread processes
 * events. The raw view of the store lets the tests tell a stored value from a default.
 */
#include "ui/Preference.hpp"

#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "base/SettingKeys.hpp"
#include "support/PreferencesTestPeer.hpp"
#include "support/TempDir.hpp"

using namespace pellora;

namespace {

// What the store holds under a key, whatever the table says of it.
base::PreferencesTestPeer raw(const base::Preferences& store) { return {store}; }

struct PreferenceFixture : ::testing::Test {
    test::TempDir dir;
    // Declared after dir because its path is built from it; members are destroyed in reverse, so
    // the fixture releases the store before the directory goes.
    std::shared_ptr<base::Preferences> store = std::make_shared<base::Preferences>(dir / "preferences.json");
};

// The value a Preference must show while nothing is stored. A key without a fallback gives an
// invalid QVariant, which QML sees as undefined.
QVariant tableDefault(const base::SettingInfo& info) {
    if (!info.hasFallback) return {};
    switch (info.type) {
        case base::SettingType::boolean:
            return info.flagFallback;
        case base::SettingType::number:
            return info.numberFallback;
        case base::SettingType::text:
            // Built from pointer and length, so the fallback text need not end in a null
            // character.
            return QString::fromUtf8(info.textFallback.data(), static_cast<qsizetype>(info.textFallback.size()));
    }
    return {};
}

TEST_F(PreferenceFixture, EveryKeyOfTheTableReadsItsDefaultAndStoresItsType) {
    for (const base::SettingInfo& info : base::SettingKeys::all) {
        // Names the key in each failure, since one loop body serves the whole table.
        SCOPED_TRACE(std::string(info.key));
        ui::Preference preference(store, info);
        EXPECT_EQ(preference.value(), tableDefault(info));
        EXPECT_FALSE(preference.isSet());

        switch (info.type) {
            case base::SettingType::boolean:
                // The opposite of the fallback, so a write that got lost could not pass for a
                // stored value.
                preference.setValue(!info.flagFallback);
                EXPECT_EQ(raw(*store).boolValue(info.key), !info.flagFallback);
                EXPECT_EQ(preference.value(), QVariant(!info.flagFallback));
                break;
            case base::SettingType::number:
                preference.setValue(QStringLiteral("42.5"));  // coerced to the table's type
                // Compares with a number, so a string "42.5" left unconverted in the store would
                // fail. 42.5 is exact in binary, which makes plain equality sound.
                EXPECT_EQ(raw(*store).value(info.key), base::PreferenceValue(42.5));
                EXPECT_EQ(preference.value(), QVariant(42.5));
                break;
            case base::SettingType::text:
                preference.setValue(QStringLiteral("dark"));
                EXPECT_EQ(raw(*store).value(info.key), base::PreferenceValue(std::string("dark")));
                EXPECT_EQ(preference.value(), QVariant(QStringLiteral("dark")));
                break;
        }
        EXPECT_TRUE(preference.isSet());
        preference.reset();
        // A reset removes the entry instead of storing the default, so the key counts as unset
        // again.
        EXPECT_FALSE(raw(*store).contains(info.key));
        EXPECT_EQ(preference.value(), tableDefault(info));
    }
}

TEST_F(PreferenceFixture, AWriteAnywhereReachesEveryPreferenceOfTheKeyAtOnce) {
    ui::Preference pane(store, base::SettingKeys::showAdvancedSettings);
    ui::Preference other(store, base::SettingKeys::showAdvancedSettings);
    ui::Preference unrelated(store, base::SettingKeys::launchAtLogin);
    QSignalSpy otherChanges(&other, &ui::Preference::valueChanged);
    QSignalSpy unrelatedChanges(&unrelated, &ui::Preference::valueChanged);

    pane.setValue(true);
    EXPECT_EQ(other.value(), QVariant(true));
    EXPECT_EQ(otherChanges.count(), 1);
    pane.setValue(true);  // no change, no signal
    // Written past every Preference, straight to the store, and still announced.
    store->set(base::SettingKeys::showAdvancedSettings, false);
    EXPECT_EQ(other.value(), QVariant(false));
    // The first true and this false make two; the repeated true added none.
    EXPECT_EQ(otherChanges.count(), 2);
    EXPECT_EQ(unrelatedChanges.count(), 0);

    // undefined removes the stored value.
    pane.setValue(QVariant());
    EXPECT_FALSE(store->contains(base::SettingKeys::showAdvancedSettings));
}

TEST_F(PreferenceFixture, AWriteFromAnotherThreadArrivesOnTheMainThread) {
    ui::Preference tab(store, base::SettingKeys::settingsTab);
    QThread* deliveredOn = nullptr;
    QVariant delivered;
    // Connected without a context object, so the lambda runs on whichever thread emits the signal
    // and deliveredOn records that thread.
    QObject::connect(&tab, &ui::Preference::valueChanged, [&] {
        deliveredOn = QThread::currentThread();
        delivered = tab.value();
    });
    std::thread writer([&] { store->set(base::SettingKeys::settingsTab, "metadata"); });
    // Joined before the check, so the write is over and the variable can be read without a race: a
    // null here means the delivery is still waiting in the main thread's queue.
    writer.join();
    EXPECT_EQ(deliveredOn, nullptr);  // queued, not run on the writer
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(delivered, QVariant(QStringLiteral("metadata")));
}

TEST_F(PreferenceFixture, AWriteFromAnotherThreadAfterThePreferenceWentIsDropped) {
    auto tab = std::make_unique<ui::Preference>(store, base::SettingKeys::settingsTab);
    std::thread writer([&] { store->set(base::SettingKeys::settingsTab, "library"); });
    writer.join();
    // The order matters: the writer has finished, so the delivery is already queued when its
    // receiver is destroyed.
    tab.reset();
    QCoreApplication::processEvents();  // the queued delivery went with the object
    // Only the notification is lost; the value itself was stored.
    EXPECT_EQ(store->value(base::SettingKeys::settingsTab), "library");
}

TEST_F(PreferenceFixture, QmlBindsTheValueAndAnUnknownKeyStoresNothing) {
    // Preference objects made by QML are handed no store and use the standard one, so it has to be
    // set before the component is created.
    base::Preferences::setStandard(store);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The second key is misspelt on purpose, to show that a key outside the table reads as
    // undefined and ignores writes.
    component.setData(R"(
        import QtQml
        import Pellora.Ui
        QtObject {
            property Preference theme: Preference { key: "appearance" }
            property Preference typo: Preference { key: "apperance" }
            readonly property string shown: theme.value
            readonly property bool typoIsUndefined: typo.value === undefined
            function choose(text) { theme.value = text; typo.value = text }
        })",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // Nothing is stored yet, so the binding shows the table's default.
    EXPECT_EQ(view->property("shown").toString(), QStringLiteral("system"));

    std::thread writer([&] { store->set(base::SettingKeys::appearance, "light"); });
    writer.join();
    QCoreApplication::processEvents();
    // The binding followed a write made on another thread, once the queued delivery had run.
    EXPECT_EQ(view->property("shown").toString(), QStringLiteral("light"));

    // Assigns to both objects from QML; only the known key may reach the store.
    QMetaObject::invokeMethod(view.get(), "choose", Q_ARG(QVariant, QStringLiteral("dark")));
    EXPECT_EQ(store->value(base::SettingKeys::appearance), "dark");
    EXPECT_EQ(view->property("shown").toString(), QStringLiteral("dark"));
    EXPECT_TRUE(view->property("typoIsUndefined").toBool());
    EXPECT_FALSE(raw(*store).contains("apperance"));
    // The view goes first, so its Preference objects are gone before the standard store is
    // withdrawn. Clearing that store keeps this test's temporary one from being picked up by later
    // tests.
    view.reset();
    base::Preferences::setStandard(nullptr);
}

}  // namespace
